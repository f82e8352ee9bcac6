// TZevToRinex: the switches its option sets give, the 32 texts in their order, the errors for a
// missing library or entry, and the outcome texts read and removed after the call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/settings.h"
#include "test_support.h"
#include "util/converters/zev_to_rinex.h"

namespace zev::util {
namespace {

using Opcao = TZevToRinex::Opcao;
using Texts = std::vector<std::string>;

// The variable is set before each test so the library records its texts in `record`, and it is
// unset afterwards. `record` is a member initializer, so it is already set when the constructor
// body runs.
class ZevToRinexTest : public ::testing::Test {
  protected:
    ZevToRinexTest() { ::setenv("ZEV_FAKE_RINEX_RECORD", record.c_str(), 1); }
    ~ZevToRinexTest() override { ::unsetenv("ZEV_FAKE_RINEX_RECORD"); }

    // The texts the library got.
    Texts executed(TZevToRinex& rinex) {
        // The texts are read back one line each, so the record holds what this Execute wrote.
        rinex.Execute();
        Texts texts;
        std::istringstream in(test::readText(record));
        for (std::string line; std::getline(in, line);) {
            texts.push_back(line);
        }
        return texts;
    }

    std::filesystem::path record = test::scratchDir() / "arguments.txt";
};

// Indexes 1 to 5 of the texts are the five switches. A switch is "True" only when the set holds
// exactly its one option. A set of two options, or an empty set, turns every switch off.
TEST_F(ZevToRinexTest, SwitchesAreOnOnlyForASetOfExactlyThatOption) {
    struct Case {
        TZevToRinex::Parametros set;
        Texts switches;  // Pontos, Medios, Brutos, ConverTipoBase, CabecalhoMinimo
    };
    const std::vector<Case> cases{
        {{Opcao::Pontos, Opcao::Medios}, {"False", "False", "False", "False", "False"}},
        {{Opcao::Brutos}, {"False", "False", "True", "False", "False"}},
        {{Opcao::Pontos}, {"True", "False", "False", "False", "False"}},
        {{Opcao::ConverTipoBase}, {"False", "False", "False", "True", "False"}},
        {{Opcao::CabecalhoMinimo}, {"False", "False", "False", "False", "True"}},
        {{}, {"False", "False", "False", "False", "False"}},
    };
    for (const auto& c : cases) {
        // FAKE_RINEX_DIR names the folder with the recording library, from which this object loads
        // it.
        TZevToRinex rinex(QStringLiteral(FAKE_RINEX_DIR));
        rinex.setParametros(c.set);
        const Texts texts = executed(rinex);
        // Exactly 32 texts must arrive, whatever options are set.
        ASSERT_EQ(texts.size(), 32u);
        EXPECT_EQ(Texts(texts.begin() + 1, texts.begin() + 6), c.switches);
    }
}

TEST_F(ZevToRinexTest, TextsInArgumentOrder) {
    // The preset's fields are changed after it is made. The expected texts show where each one
    // lands: the file first, the station name tenth, the latitude and longitude sides and the
    // height near the end.
    TZevToRinex main = mainWindowRinex(QStringLiteral(FAKE_RINEX_DIR));
    main.aaArqZEV = "/dados/PONTO.ZEV";
    main.setParametros({Opcao::Brutos});
    main.adNomeEstacao = "EST";
    main.apEllip = "812.5";
    main.anLatNorteSul = TZevToRinex::LatNorteSul::Sul;
    main.aoLongLO = TZevToRinex::LongLesteOeste::Oeste;
    EXPECT_EQ(executed(main), (Texts{"/dados/PONTO.ZEV",
                                     "False",
                                     "False",
                                     "True",
                                     "False",
                                     "False",
                                     "Util Norvath ZEV",
                                     "Norvath",
                                     "Norvath",
                                     "EST",
                                     "Norvath",
                                     "Norvath",
                                     "",
                                     "",
                                     "0",
                                     "G",
                                     "0",
                                     "0",
                                     "0",
                                     "0",
                                     "0",
                                     "0",
                                     "Sul",
                                     "0",
                                     "0",
                                     "0",
                                     "Oeste",
                                     "812.5",
                                     "",
                                     "",
                                     " ",
                                     "0"}));

    // With only the file set, the download preset gives "" for many texts where the main preset
    // gives "0", and "Norte" and "Leste" for the sides.
    TZevToRinex download = downloadWindowRinex(QStringLiteral(FAKE_RINEX_DIR));
    download.aaArqZEV = "B.ZEV";
    EXPECT_EQ(executed(download),
              (Texts{"B.ZEV",   "False",   "False", "True", "False", "False", "Util Norvath ZEV",
                     "Norvath", "Norvath", "",      "",     "",      "",      "",
                     "",        "",        "0",     "0",    "0",     "",      "",
                     "",        "Norte",   "",      "",     "",      "Leste", "",
                     "",        "",        "",      "0"}));
}

TEST_F(ZevToRinexTest, MissingLibraryOrEntryIsReported) {
    struct Case {
        QString folder;
        const char* message;
    };
    // A fresh scratch folder holds no library at all. The other folder holds a library that lacks
    // the entry. Each case expects Execute to throw the matching message.
    for (const auto& c :
         {Case{test::scratchDir().string().c_str(), TZevToRinex::kLibraryMissing},
          Case{QStringLiteral(FAKE_RINEX_WITHOUT_ENTRY_DIR), TZevToRinex::kEntryMissing}}) {
        TZevToRinex rinex(c.folder);
        try {
            rinex.Execute();
            ADD_FAILURE() << "no error for " << c.folder.toStdString();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST_F(ZevToRinexTest, OutcomeTextsGoToTheEventAndAreRemoved) {
    TZevToRinex rinex(QStringLiteral(FAKE_RINEX_DIR));
    std::string error, sucesso;
    // The event receives the error text first and the success text second.
    rinex.OnStateEvent = [&](const std::string& e, const std::string& s) {
        error = e;
        sucesso = s;
    };
    rinex.Execute();
    EXPECT_EQ(error, "nenhum");
    EXPECT_EQ(sucesso, "feito");
    // Both outcome keys are gone from the store after Execute.
    const auto store = platform::openUserStore(QStringLiteral("Norvath"));
    EXPECT_FALSE(store->contains(QStringLiteral("Erros/MsgErros")));
    EXPECT_FALSE(store->contains(QStringLiteral("Erros/MsgSucesso")));
}

}  // namespace
}  // namespace zev::util
