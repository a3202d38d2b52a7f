// Derived passwords, the login decision and what each level offers.
#include <gtest/gtest.h>

#include <QSet>

#include "system/Login.h"
#include "system/VersionInfo.h"
#include "check/ImageCheck.h"

namespace {
// Sample names of one to six characters, including mixed letters and digits and a digit-only
// entry, so derivation is tried on short and non-letter names.
const QStringList kNames = {"JENSEN", "HANSEN", "OLE",  "AB",    "KIRSTE", "PEDERS", "LARS",  "METTE", "ANNA",
                            "BO",     "SOREN",  "NIELS", "KARIN", "MAJA",   "EMIL",   "FREJA", "IDA",   "JONAS",
                            "LUCAS",  "SOFIE",  "ALMA",  "ANTON", "CLARA",  "VICTOR", "OSCAR", "NOAH",  "ELLA",
                            "AGNES",  "WILLIA", "MALTHE", "ASTRID", "KESTRE", "SERVIC", "TEKNIK", "A1", "99"};
}

// Each password must be twice the name's length, drawn only from the 37-symbol alphabet and the
// same on every call, with the two variants of a name differing for most names.
TEST(DerivePassword, TwoSymbolsPerCharacterDeterministicVariantsApart) {
  const QString symbols = QString::fromLatin1(Login::kSymbols);
  ASSERT_EQ(symbols.size(), 37);
  for (const QChar c : symbols) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  int differing = 0;
  QSet<QString> seen;
  for (const QString &name : kNames) {
    for (PasswordVariant v : {PasswordVariant::Service, PasswordVariant::SuperUser}) {
      const QString p = DerivePassword(name, v);
      EXPECT_EQ(p.size(), 2 * name.size()) << name.toStdString();
      for (const QChar c : p) EXPECT_TRUE(symbols.contains(c)) << name.toStdString();
      EXPECT_EQ(DerivePassword(name, v), p);  // same name, same password
      seen.insert(p);
    }
    differing += DerivePassword(name, PasswordVariant::Service) != DerivePassword(name, PasswordVariant::SuperUser);
  }
  // Integer arithmetic: with 36 names the bound is 36*9/10 = 32, so up to four names may give the
  // same password for both variants.
  EXPECT_GE(differing, kNames.size() * 9 / 10);
  // Of the 72 passwords derived, 36*2*9/10 = 64 must be distinct, which limits how many collide.
  EXPECT_GE(seen.size(), kNames.size() * 2 * 9 / 10);  // names do not share passwords
  // An empty name gives an empty password, in line with the length rule 2 × 0.
  EXPECT_EQ(DerivePassword("", PasswordVariant::Service), "");
}

// The password is matched against both derived variants ignoring letter case, and the user name is
// the name as typed, except for the maker login, which gets a fixed name. For a six-letter name
// the password has 12 characters, so 11 or 13 are refused.
TEST(LoginDecision, LevelsFromNameAndPassword) {
  const QString service = DerivePassword("JENSEN", PasswordVariant::Service);
  const QString super = DerivePassword("JENSEN", PasswordVariant::SuperUser);
  struct Case {
    QString name, password;
    int level;
    QString userName;
  } cases[] = {
      {"JENSEN", service, LevelService, "JENSEN"},
      {"jensen", service.toLower(), LevelService, "jensen"},  // any letter case
      {"JeNsEn", service, LevelService, "JeNsEn"},
      {"JENSEN", super, LevelSuperUser, "JENSEN"},
      {"JENSEN", service.left(11), LevelNone, "JENSEN"},
      {"JENSEN", super + "A", LevelNone, "JENSEN"},
      {"JENSEN", "", LevelNone, "JENSEN"},
      {"wabolt", "Torvang", LevelMaker, "Kestrel"},
      {"WABOLT", "Torvang", LevelNone, "WABOLT"},  // maker only exactly as typed
      {"wabolt", "torvang", LevelNone, "wabolt"},
      {"QZ8+", "BCNRSWX3", LevelNone, "QZ8+"},  // the generator login is no level of its own
  };
  for (const Case &c : cases) {
    const LoginDecision d = DecideLogin(c.name, c.password);
    EXPECT_EQ(d.level, c.level) << c.name.toStdString() << " " << c.password.toStdString();
    EXPECT_EQ(d.userName, c.userName);
  }
  // A one-character name never reaches Service or Super user.
  for (const QString &n : {QString("A"), QString("7")}) {
    for (PasswordVariant v : {PasswordVariant::Service, PasswordVariant::SuperUser})
      EXPECT_EQ(DecideLogin(n, DerivePassword(n, v)).level, LevelNone);
  }
  // Where both variants give the same password, Service wins.
  const LoginDecision same = DecideLogin("AB", "XXXX", [](const QString &, PasswordVariant) { return QString("XXXX"); });
  EXPECT_EQ(same.level, LevelService);
  // A password of the wrong length is refused before anything is derived.
  int derived = 0;
  // Counts derivations, so the test can see which refusals happen before any password is derived.
  auto counting = [&](const QString &n, PasswordVariant v) {
    ++derived;
    return DerivePassword(n, v);
  };
  EXPECT_EQ(DecideLogin("JENSEN", service + "Q", counting).level, LevelNone);
  // "AB" has the right length for a one-character name, so the zero count shows that the short
  // name is refused before anything is derived.
  EXPECT_EQ(DecideLogin("J", "AB", counting).level, LevelNone);
  EXPECT_EQ(derived, 0);
  EXPECT_EQ(DecideLogin("JENSEN", super, counting).level, LevelSuperUser);
  // A Super user match costs two derivations, one for each variant.
  EXPECT_EQ(derived, 2);
}

// The generator login ignores letter case but needs the full name and password. GeneratedPassword
// gives nothing for a one-character name and otherwise matches DerivePassword on the upper-cased
// name, so its output logs a lower-case name in.
TEST(LoginDecision, GeneratorLoginAndItsPasswords) {
  EXPECT_TRUE(IsGeneratorLogin("QZ8+", "BCNRSWX3"));
  EXPECT_TRUE(IsGeneratorLogin("qz8+", "bcnrswx3"));
  EXPECT_FALSE(IsGeneratorLogin("QZ8+", "BCNRSWX"));
  EXPECT_FALSE(IsGeneratorLogin("QZ8", "BCNRSWX3"));
  EXPECT_EQ(GeneratedPassword("K", PasswordVariant::Service), "");
  EXPECT_EQ(GeneratedPassword("ole", PasswordVariant::SuperUser), DerivePassword("OLE", PasswordVariant::SuperUser));
  EXPECT_EQ(DecideLogin("ole", GeneratedPassword("ole", PasswordVariant::SuperUser)).level, LevelSuperUser);
}

TEST(AccessLevels, TableOfOfferedItems) {
  // None, Service, Super user, maker.
  const int levels[] = {LevelNone, LevelService, LevelSuperUser, LevelMaker};
  // Offered flags follow the order of levels above.
  struct Row {
    const char *item;
    bool offered[4];
  } rows[] = {
      {"CheckAllProgramsBtn", {false, true, true, true}}, {"WriteConfigurationBtn", {false, true, true, true}},
      {"WriteMachineDataBtn", {false, true, true, true}}, {"ClearBtn", {false, true, true, true}},
      {"CopyBtn", {false, true, true, true}},             {"ProgramEditSeparator", {false, true, true, true}},
      {"ClearErrorLogBtn", {false, true, true, true}},    {"ClearDataLogBtn", {false, false, true, true}},
      {"KestrelBtn", {false, false, false, true}},        {"SetupBtn", {true, true, true, true}},
      {"ReadAllDataBtn", {true, true, true, true}},
  };
  for (const Row &r : rows)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ItemOffered(r.item, levels[i]), r.offered[i]) << r.item << " " << i;
  // Nine rows above are refused at LevelNone, which matches the nine controlled items.
  EXPECT_EQ(AccessControlledItems().size(), 9);
  EXPECT_TRUE(TransferMakerTools(LevelMaker));
  EXPECT_FALSE(TransferMakerTools(LevelSuperUser));
}

// A freshly reset image shows '-' in every version field. Once bytes are set, the serial becomes
// empty rather than '-', and modules whose type byte is unrecognised still show '-'.
TEST(VersionInfo, DashesForANewImageAndUnknownModules) {
  ControllerImage image;
  ResetImage(image);
  VersionInfo v = ImageVersionInfo(image);
  for (const QString &s : {v.mainUnitVersion, v.mainUnitSerial, v.productionYear, v.productionWeek, v.hardwareVersion})
    EXPECT_EQ(s, "-");
  for (int m = 0; m < 8; ++m) {
    EXPECT_EQ(v.triggerType[m], "-");
    EXPECT_EQ(v.triggerVersion[m], "-");
  }
  // Setting only the minor byte is enough for the version to read "0.7" instead of '-'.
  image.SetByte(Region::kSoftwareMinor, 7);
  // The production year is a little-endian 16-bit value.
  image.SetLe16(Region::kProductionYear, 2026);
  image.SetByte(Region::kProductionWeek, 52);
  image.SetByte(Region::kHardwareVersion, 2);
  // Per module: type byte, then two version bytes printed unpadded as first.second, so {3, 10, 11}
  // shows "10.11".
  const int types[8][3] = {{1, 2, 1}, {2, 0, 9}, {3, 10, 11}, {4, 1, 2}, {0, 5, 5}, {255, 1, 1}, {1, 0, 0}, {2, 3, 4}};
  for (int m = 0; m < 8; ++m)
    for (int k = 0; k < 3; ++k) image.SetByte(Region::TriggerModuleOffset(m + 1) + k, std::uint8_t(types[m][k]));
  v = ImageVersionInfo(image);
  EXPECT_EQ(v.mainUnitVersion, "0.7");
  EXPECT_EQ(v.mainUnitSerial, "");  // empty, not "-"
  EXPECT_EQ(v.productionYear, "2026");
  EXPECT_EQ(v.productionWeek, "52");
  EXPECT_EQ(v.hardwareVersion, "2");
  // Type bytes 4, 0 and 255 give '-' for both type and version, even though version bytes are set.
  const char *type[8] = {"ZQR610", "ZQR620", "ZQR621", "-", "-", "-", "ZQR610", "ZQR620"};
  const char *version[8] = {"2.1", "0.9", "10.11", "-", "-", "-", "0.0", "3.4"};
  for (int m = 0; m < 8; ++m) {
    EXPECT_EQ(v.triggerType[m], type[m]) << m;
    EXPECT_EQ(v.triggerVersion[m], version[m]) << m;
  }
}
