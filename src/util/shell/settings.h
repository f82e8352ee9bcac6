// The utility's persistent settings, in the per-user store "Norvath" (the registry key
// Software\Norvath on Windows, ~/.config/Norvath.conf elsewhere). Every value is kept as text:
// integers in decimal, booleans "0" or "1"; a missing or malformed value reads as its default.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace zev::util {

class UtilSettings {
  public:
    // Names of the values inside the store.
    static constexpr const char* kSerialPort = "Porta Serial";
    static constexpr const char* kDevice = "Dispositivo";
    static constexpr const char* kDownloadDirectory = "Descarga";
    static constexpr const char* kConvertToPloten = "Ploten";
    static constexpr const char* kConvertToRinex = "Rinex";
    static constexpr const char* kOpenQualityReport = "Relatorio Qualidade";
    static constexpr const char* kGisFormat = "GIS Formato";
    static constexpr const char* kGisCrs = "GIS Sistema";
    static constexpr const char* kGisTrack = "GIS Trajetoria";
    static constexpr const char* kGisGround = "GIS Terreno";

    UtilSettings();

    // Index 0 to 3 of the ports Com1 to Com4. Other stored numbers are returned as they are:
    // they select no port, and the windows that open a port then keep their previous name.
    int serialPort() const;
    void setSerialPort(int index);
    // Whether a port is stored at all (by the serial-port dialog or the first start).
    bool hasSerialPort() const;

    // A device typed or picked by the user (for instance a USB adapter); empty means the port
    // named by serialPort() is used.
    QString device() const;
    void setDevice(const QString& device);

    QString downloadDirectory() const;
    void setDownloadDirectory(const QString& directory);

    bool convertToPloten() const;
    void setConvertToPloten(bool convert);

    bool convertToRinex() const;
    void setConvertToRinex(bool convert);

    // After a download, the quality report of each downloaded log opens in the browser.
    bool openQualityReport() const;
    void setOpenQualityReport(bool open);

    // The GIS export's last choices: the format as the export names it ("GPKG"), the
    // coordinate system ("EPSG:31983"), the track and the heights on the ground. Empty texts
    // mean the export's defaults.
    QString gisFormat() const;
    void setGisFormat(const QString& format);
    QString gisCrs() const;
    void setGisCrs(const QString& crs);
    bool gisTrack() const;
    void setGisTrack(bool track);
    bool gisGround() const;
    void setGisGround(bool ground);

    // On the first run (the store holds nothing yet) writes the serial port 0 and the default
    // download directory; returns whether it did.
    bool applyFirstStart();

    // "C:\" on Windows, the user's home folder elsewhere.
    static QString defaultDownloadDirectory();

  private:
    int readInteger(const char* name, int fallback) const;
    bool readBoolean(const char* name, bool fallback) const;
    void writeText(const char* name, const QString& text);
    void writeBoolean(const char* name, bool value);

    std::unique_ptr<QSettings> m_store;
};

}  // namespace zev::util
