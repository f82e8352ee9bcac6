#include "util/shell/settings.h"

#include "platform/settings.h"

#include <QDir>

namespace zev::util {

namespace {
const QString kStoreName = QStringLiteral("Norvath");
}

UtilSettings::UtilSettings() : m_store(platform::openUserStore(kStoreName)) {}

int UtilSettings::serialPort() const {
    return readInteger(kSerialPort, 0);
}
void UtilSettings::setSerialPort(int index) {
    writeText(kSerialPort, QString::number(index));
}
bool UtilSettings::hasSerialPort() const {
    return m_store->contains(kSerialPort);
}

QString UtilSettings::device() const {
    return m_store->value(kDevice).toString();
}
void UtilSettings::setDevice(const QString& device) {
    writeText(kDevice, device);
}

QString UtilSettings::downloadDirectory() const {
    return m_store->value(kDownloadDirectory).toString();
}
void UtilSettings::setDownloadDirectory(const QString& directory) {
    writeText(kDownloadDirectory, directory);
}

bool UtilSettings::convertToPloten() const {
    return readBoolean(kConvertToPloten, true);
}
void UtilSettings::setConvertToPloten(bool convert) {
    writeBoolean(kConvertToPloten, convert);
}

bool UtilSettings::convertToRinex() const {
    return readBoolean(kConvertToRinex, false);
}
void UtilSettings::setConvertToRinex(bool convert) {
    writeBoolean(kConvertToRinex, convert);
}

bool UtilSettings::openQualityReport() const {
    return readBoolean(kOpenQualityReport, false);
}
void UtilSettings::setOpenQualityReport(bool open) {
    writeBoolean(kOpenQualityReport, open);
}

QString UtilSettings::gisFormat() const {
    return m_store->value(kGisFormat).toString();
}
void UtilSettings::setGisFormat(const QString& format) {
    writeText(kGisFormat, format);
}
QString UtilSettings::gisCrs() const {
    return m_store->value(kGisCrs).toString();
}
void UtilSettings::setGisCrs(const QString& crs) {
    writeText(kGisCrs, crs);
}
bool UtilSettings::gisTrack() const {
    return readBoolean(kGisTrack, false);
}
void UtilSettings::setGisTrack(bool track) {
    writeBoolean(kGisTrack, track);
}
bool UtilSettings::gisGround() const {
    return readBoolean(kGisGround, false);
}
void UtilSettings::setGisGround(bool ground) {
    writeBoolean(kGisGround, ground);
}

bool UtilSettings::applyFirstStart() {
    // The RINEX library may have created its own group below ours; the store then exists.
    if (!m_store->allKeys().isEmpty() || !m_store->childGroups().isEmpty()) {
        return false;
    }
    setSerialPort(0);
    setDownloadDirectory(defaultDownloadDirectory());
    return true;
}

QString UtilSettings::defaultDownloadDirectory() {
#if defined(Q_OS_WIN)
    return QStringLiteral("C:\\");
#else
    return QDir::homePath();
#endif
}

int UtilSettings::readInteger(const char* name, int fallback) const {
    bool ok = false;
    const int value = m_store->value(name).toString().toInt(&ok, 10);
    return ok ? value : fallback;
}

// "1" is true and "0" false; any other number counts as true, as a text that is not a number
// counts as the default.
bool UtilSettings::readBoolean(const char* name, bool fallback) const {
    return readInteger(name, fallback ? 1 : 0) != 0;
}

// Values go in as strings so that the registry holds them as text, not as numbers; each write
// reaches the store at once, as the windows store every edit when it happens.
void UtilSettings::writeText(const char* name, const QString& text) {
    m_store->setValue(name, text);
    m_store->sync();
}

void UtilSettings::writeBoolean(const char* name, bool value) {
    writeText(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace zev::util
