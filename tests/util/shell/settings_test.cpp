/*
 * Exercises UtilSettings against a store cleared before each test, checking it through raw reads
 * and writes of that store. A first start writes only the serial port and the download folder, and
 * any existing key, even one in another group, prevents it. Every value is kept as text, booleans
 * as "1" or "0". Text that is not a plain decimal integer reads as the default, and "Ploten" is
 * the one flag that defaults to on.
 */
#include "util/shell/settings.h"
#include "store.h"

#include <gtest/gtest.h>

#include <QDir>

namespace zev::util {
namespace {

using test::clearStore;
using test::rawValue;
using test::writeRaw;

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { clearStore(); }
};

TEST_F(SettingsTest, FirstStartCreatesPortAndDirectoryOnly) {
    UtilSettings settings;
    // An empty store counts as a first start. "Ploten" and "Rinex" are left unwritten, yet they
    // read as their defaults of on and off.
    EXPECT_TRUE(settings.applyFirstStart());

    EXPECT_EQ(rawValue("Porta Serial").toString(), "0");
    EXPECT_EQ(rawValue("Descarga").toString(), QDir::homePath());
    EXPECT_FALSE(rawValue("Ploten").isValid());
    EXPECT_FALSE(rawValue("Rinex").isValid());
    EXPECT_TRUE(settings.convertToPloten());
    EXPECT_FALSE(settings.convertToRinex());

    settings.setSerialPort(3);
    // The second start writes nothing, so the port set to 3 survives.
    EXPECT_FALSE(UtilSettings().applyFirstStart()) << "only the first start writes defaults";
    EXPECT_EQ(UtilSettings().serialPort(), 3);
}

TEST_F(SettingsTest, ExistingStoreIsNotAFirstStart) {
    // The RINEX library leaves its outcome in a group of the same store.
    writeRaw("Erros/MsgSucesso", "1");
    EXPECT_FALSE(UtilSettings().applyFirstStart());
    EXPECT_FALSE(rawValue("Porta Serial").isValid());
    EXPECT_TRUE(UtilSettings().downloadDirectory().isEmpty());
}

TEST_F(SettingsTest, ValuesRoundTripAsTexts) {
    {
        UtilSettings settings;
        settings.setSerialPort(2);
        settings.setDevice("/dev/ttyUSB0");
        settings.setDownloadDirectory("/tmp/dados campo");
        settings.setConvertToPloten(false);
        settings.setConvertToRinex(true);
        settings.setOpenQualityReport(true);
        settings.setGisFormat("KML");
        settings.setGisCrs("EPSG:31983");
        settings.setGisTrack(true);
        settings.setGisGround(false);
    }
    const UtilSettings settings;
    EXPECT_EQ(settings.serialPort(), 2);
    EXPECT_EQ(settings.device(), "/dev/ttyUSB0");
    EXPECT_EQ(settings.downloadDirectory(), "/tmp/dados campo");
    EXPECT_FALSE(settings.convertToPloten());
    EXPECT_TRUE(settings.convertToRinex());
    EXPECT_TRUE(settings.openQualityReport());
    EXPECT_EQ(settings.gisFormat(), "KML");
    EXPECT_EQ(settings.gisCrs(), "EPSG:31983");
    EXPECT_TRUE(settings.gisTrack());
    EXPECT_FALSE(settings.gisGround());

    const std::pair<const char*, const char*> stored[] = {{"Porta Serial", "2"},
                                                          {"Dispositivo", "/dev/ttyUSB0"},
                                                          {"Ploten", "0"},
                                                          {"Rinex", "1"},
                                                          {"Relatorio Qualidade", "1"},
                                                          {"GIS Formato", "KML"},
                                                          {"GIS Sistema", "EPSG:31983"},
                                                          {"GIS Trajetoria", "1"},
                                                          {"GIS Terreno", "0"}};
    for (const auto& [name, text] : stored) {
        const QVariant value = rawValue(name);
        // Every value, booleans included, is kept as a QString.
        EXPECT_EQ(value.typeId(), QMetaType::QString) << name;
        EXPECT_EQ(value.toString(), text) << name;
    }
}

TEST_F(SettingsTest, MissingAndMalformedValuesReadAsDefaults) {
    const UtilSettings settings;
    EXPECT_EQ(settings.serialPort(), 0);
    EXPECT_TRUE(settings.device().isEmpty());
    EXPECT_TRUE(settings.downloadDirectory().isEmpty());
    EXPECT_TRUE(settings.convertToPloten());
    EXPECT_FALSE(settings.convertToRinex());

    struct Case {
        const char* name;
        const char* text;
        int port;   // what serialPort() reads when the text is stored under "Porta Serial"
        bool flag;  // what a boolean defaulting to false reads
    };
    // Only plain decimal integers parse. "3x", "0x2" and "1.0" read as port 0, while any non-zero
    // integer, including "-1", turns the flag on.
    const Case cases[] = {
        {"empty", "", 0, false},        {"word", "abc", 0, false},    {"trailing", "3x", 0, false},
        {"hex", "0x2", 0, false},       {"float", "1.0", 0, false},   {"one", "1", 1, true},
        {"other number", "2", 2, true}, {"negative", "-1", -1, true},
    };
    for (const Case& c : cases) {
        clearStore();
        writeRaw("Porta Serial", c.text);
        writeRaw("Rinex", c.text);
        writeRaw("Ploten", c.text);
        const UtilSettings stored;
        EXPECT_EQ(stored.serialPort(), c.port) << c.name;
        EXPECT_EQ(stored.convertToRinex(), c.flag) << c.name;
        // "Ploten" defaults to true: only a real "0" turns it off.
        EXPECT_TRUE(stored.convertToPloten()) << c.name;
    }
    writeRaw("Ploten", "0");
    EXPECT_FALSE(UtilSettings().convertToPloten());
}

}  // namespace
}  // namespace zev::util
