/*
 * Checks RegistryDocument, the in-memory form of a .reg text: Parse turns bytes into keys and
 * values, Find, KeyExists and Entries look them up, SetString and SetDword change them, and
 * Serialize writes the text again. Several tests go through Parse, Serialize and Parse once more,
 * so reader and writer are held to the same syntax. A hand-written sample shared by two tests
 * mixes valid lines with broken ones, first to show what is read and then to show that what was
 * not understood survives a rewrite.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "settings/RegistryDocument.hpp"

namespace pellmark::settings {
namespace {

// Starts with a backslash and names no root; such a path is taken below HKEY_CURRENT_USER, as the
// written section headers show.
constexpr std::string_view kKey = "\\Software\\Quenmoor\\pellmark";

// Drops a carriage return at the end of a line, so texts with either kind of line ending compare
// alike. A final line break adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string ToUtf16Le(std::string_view ascii_or_utf8) {
  // Enough of UTF-8 for the test texts: ASCII and two-byte sequences.
  std::string out;
  for (std::size_t i = 0; i < ascii_or_utf8.size(); ++i) {
    unsigned c = static_cast<unsigned char>(ascii_or_utf8[i]);
    // Joins a two-byte sequence into one code unit: C3 BC gives (3 << 6) | 3C = FC, written below
    // as FC 00. The index moves on past the second byte, so the input must not end in the middle
    // of a sequence.
    if (c >= 0xC0) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(ascii_or_utf8[++i]) & 0x3F);
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// The value is set and read back in both file versions, while the text of the line is the same in
// both.
struct RoundTripCase {
  const char* name;
  RegistryValue value;
  const char* line;  // the value line as written, when it is a single line
};

TEST(RegistryDocumentTest, EveryValueRoundTripsAndIsWrittenInRegistrySyntax) {
  const RoundTripCase cases[] = {
      {"Empty", RegistryValue::String(""), "\"Empty\"=\"\""},
      {"Path", RegistryValue::String("C:\\data\\wav\\"), "\"Path\"=\"C:\\\\data\\\\wav\\\\\""},
      {"Quote", RegistryValue::String("say \"hi\""), "\"Quote\"=\"say \\\"hi\\\"\""},
      {"Blanks", RegistryValue::String("  S C1 H G1.4 ; = [x] @ "),
       "\"Blanks\"=\"  S C1 H G1.4 ; = [x] @ \""},
      {"Unicode", RegistryValue::String("Z\xC3\xBCrich \xE2\x82\xAC"),
       "\"Unicode\"=\"Z\xC3\xBCrich \xE2\x82\xAC\""},
      {"Lines", RegistryValue::String("one\r\ntwo\nthree"), nullptr},
      {"Zero", RegistryValue::Dword(0), "\"Zero\"=dword:00000000"},
      {"One", RegistryValue::Dword(1), "\"One\"=dword:00000001"},
      {"Max", RegistryValue::Dword(0xFFFFFFFFu), "\"Max\"=dword:ffffffff"},
      {"", RegistryValue::Dword(0xABCu), "@=dword:00000abc"},
      {"Odd \"name\" \\", RegistryValue::String("v"), "\"Odd \\\"name\\\" \\\\\"=\"v\""},
  };
  for (bool version5 : {false, true}) {
    // The header decides the version of a document, and parsing nothing but a version 5 header is
    // how the test gets an empty document of that kind. A default document is REGEDIT4.
    RegistryDocument doc =
        version5 ? RegistryDocument::Parse("Windows Registry Editor Version 5.00\r\n") : RegistryDocument();
    for (const auto& c : cases) {
      if (c.value.type == RegistryType::Dword) {
        doc.SetDword(kKey, c.name, c.value.number);
      } else {
        doc.SetString(kKey, c.name, c.value.text);
      }
    }
    const std::string text = doc.Serialize();
    const auto lines = Lines(text);
    const RegistryDocument back = RegistryDocument::Parse(text);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (version5 ? " (version 5)" : " (REGEDIT4)"));
      EXPECT_EQ(back.Find(kKey, c.name), c.value);
      // The text with line breaks has no expected line, so for that one the round trip above is
      // the whole check.
      if (c.line) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << text;
      }
    }
    EXPECT_EQ(lines.front(), version5 ? "Windows Registry Editor Version 5.00" : "REGEDIT4");
    // The key was given without a root, yet the section header names HKEY_CURRENT_USER in full.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[HKEY_CURRENT_USER\\Software\\Quenmoor\\pellmark]"),
              lines.end());
  }
}

// A file as an operator might write it by hand, with every kind of line the reader must
// either understand or step over.
constexpr std::string_view kHandWritten =
    "REGEDIT4\n"
    "\n"
    "; settings moved from the old machine\n"
    "[hkey_current_user\\software\\quenmoor\\App Paths]\n"
    "\"Orbelin\"=\"/opt/orbelin/orbelin\"\n"
    "  \"Dunmerrow\" = \"/opt/dunmerrow/dunmerrow\"  \n"
    "\"Windows\"=\"C:\\Program Files\\Dunmerrow\"\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Quenmoor\\pellmark]\n"
    "\"UseLocalTime\"=dword:1\n"
    "\"GenerateOverlay\"=DWORD:0000000A\n"
    "\"SourcePath\"=\"/first\"\n"
    "\"sourcepath\"=\"/second\"\n"
    "\"Expand\"=hex(2):24,48,4f,4d,45,2f,78,00\n"
    "\"Word\"=hex(4):2a,00,00,00\n"
    "\"Blob\"=hex:01,02,03,\\\n"
    "  04,05\n"
    "@=\"unnamed\"\n"
    "\"Unterminated\"=\"no end\n"
    "\"TooLong\"=dword:123456789\n"
    "\"NotHex\"=dword:12zz\n"
    "\"BadBytes\"=hex:01,0g\n"
    "\"Deleted\"=-\n"
    "\"Trailing\"=\"x\" junk\n"
    "this line means nothing\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Quenmoor\\pellmark]\n"
    "\"Machine\"=\"not ours\"\n"
    "\n"
    "[-HKEY_CURRENT_USER\\Software\\Quenmoor\\Gone]\n"
    "\"Ghost\"=\"ignored\"\n"
    "[HKEY_CURRENT_USER\\Software\\Quenmoor\\Broken\n"
    "\"Lost\"=\"ignored\"\n";

// A line that cannot be understood costs just that value; the lines after it are still read. Names
// and keys are found whatever their case.
TEST(RegistryDocumentTest, HandWrittenFileReadsWhatItValidlyHolds) {
  const RegistryDocument doc = RegistryDocument::Parse(kHandWritten);
  const std::string_view apps = "\\Software\\Quenmoor\\App Paths";
  EXPECT_EQ(doc.Find(apps, "ORBELIN"), RegistryValue::String("/opt/orbelin/orbelin"));
  EXPECT_EQ(doc.Find(apps, "Dunmerrow"), RegistryValue::String("/opt/dunmerrow/dunmerrow"));
  // A single backslash that escapes nothing stays as written.
  EXPECT_EQ(doc.Find(apps, "Windows"), RegistryValue::String("C:\\Program Files\\Dunmerrow"));

  // Fewer than eight digits are accepted, as is a capital DWORD; 0000000A is hexadecimal and gives
  // 10.
  EXPECT_EQ(doc.Find(kKey, "UseLocalTime"), RegistryValue::Dword(1));
  EXPECT_EQ(doc.Find(kKey, "GenerateOverlay"), RegistryValue::Dword(10));
  EXPECT_EQ(doc.Find(kKey, "SourcePath"), RegistryValue::String("/second"));  // the later one wins
  // In a REGEDIT4 file the bytes of hex(2) are single-byte text: 24 48 4f 4d 45 reads "$HOME", 2f
  // 78 adds "/x", and the closing zero is not part of the value.
  EXPECT_EQ(doc.Find(kKey, "Expand"), (RegistryValue{RegistryType::ExpandString, "$HOME/x", 0}));
  // The bytes of hex(4) have the lowest first, so 2a 00 00 00 is 0x2a = 42, the same value a dword
  // line would give.
  EXPECT_EQ(doc.Find(kKey, "Word"), RegistryValue::Dword(42));
  // The backslash at the end of its first line joins the indented line below. The type is kept as
  // Other, so the entry exists although it is neither text nor a number.
  ASSERT_TRUE(doc.Find(kKey, "Blob"));
  EXPECT_EQ(doc.Find(kKey, "Blob")->type, RegistryType::Other);
  // The empty name stands for the key's unnamed value, written as @ in the file.
  EXPECT_EQ(doc.Find(kKey, ""), RegistryValue::String("unnamed"));
  // These fail for different reasons: no closing quote, nine digits, digits that are not
  // hexadecimal (twice), a deletion mark, text after the closing quote, a different root, a
  // section marked for deletion, and a header without its closing bracket. Values below such a
  // header must not slip into the section before it.
  for (const char* name :
       {"Unterminated", "TooLong", "NotHex", "BadBytes", "Deleted", "Trailing", "Machine", "Ghost", "Lost"}) {
    EXPECT_FALSE(doc.Find(kKey, name)) << name;
  }
  EXPECT_FALSE(doc.Find("\\Software\\Quenmoor\\Gone", "Ghost"));
  EXPECT_FALSE(doc.KeyExists("\\Software\\Quenmoor\\Gone"));
  EXPECT_FALSE(doc.KeyExists("\\Software\\Quenmoor\\Broken"));

  // Case and a trailing backslash make no difference to a key.
  EXPECT_TRUE(doc.KeyExists("\\SOFTWARE\\Quenmoor\\PELLMARK\\"));
  EXPECT_TRUE(doc.KeyExists("\\Software\\Quenmoor"));  // a parent of a key that has a section
  EXPECT_TRUE(doc.KeyExists("HKEY_CURRENT_USER\\Software"));
  EXPECT_FALSE(doc.KeyExists("\\Software\\Quenmoor\\Orbelin"));
  // Keys match by whole parts: "pell" is the start of "pellmark" but not a parent of it.
  EXPECT_FALSE(doc.KeyExists("\\Software\\Quenmoor\\pell"));

  const auto entries = doc.Entries();
  // Three from App Paths and seven from pellmark: UseLocalTime, GenerateOverlay, SourcePath,
  // Expand, Word, Blob and the unnamed value.
  ASSERT_EQ(entries.size(), 10u);
  // Entries come in file order and keep the file's spelling, here the lower-case key; the root's
  // name is left out.
  EXPECT_EQ(entries[0], (RegistryEntry{"\\software\\quenmoor\\App Paths", "Orbelin",
                                       RegistryValue::String("/opt/orbelin/orbelin")}));
  // A repeated name is one entry: it keeps the place and spelling of the first line and takes the
  // value of the second.
  EXPECT_EQ(entries[5].name, "SourcePath");
  EXPECT_EQ(entries[5].value, RegistryValue::String("/second"));
}

// Builds the expected text by making three edits to the original lines, so a comment, a broken
// line or a foreign section that was moved or reformatted shows up as a difference.
TEST(RegistryDocumentTest, RewritingKeepsEveryOtherLineVerbatim) {
  RegistryDocument doc = RegistryDocument::Parse(kHandWritten);
  doc.SetDword(kKey, "uselocaltime", 0);    // existing: changed in place, spelling kept
  doc.SetString(kKey, "DestPath", "/out");  // new value in an existing key
  doc.SetString("\\Software\\Quenmoor\\Orbelin", "ResultsPath", "/var/orbelin/");  // new key
  const auto before = Lines(std::string(kHandWritten));
  const auto after = Lines(doc.Serialize());

  std::vector<std::string> expected = before;
  const auto at = std::find(expected.begin(), expected.end(), "\"UseLocalTime\"=dword:1");
  ASSERT_NE(at, expected.end());
  *at = "\"UseLocalTime\"=dword:00000000";
  // The new value goes after the last line of its key's section, before the blank line.
  const auto junk = std::find(expected.begin(), expected.end(), "this line means nothing");
  // The section ends with its last non-blank line, even one that holds no value. Inserting can
  // move the vector's storage, so the change through the earlier iterator has to be made before
  // this.
  expected.insert(junk + 1, "\"DestPath\"=\"/out\"");
  // A new key gets a section of its own at the end of the file, set off by a blank line.
  expected.insert(expected.end(), {"", "[HKEY_CURRENT_USER\\Software\\Quenmoor\\Orbelin]",
                                   "\"ResultsPath\"=\"/var/orbelin/\""});
  EXPECT_EQ(after, expected);
}

TEST(RegistryDocumentTest, Utf16ExportFromWindowsReads) {
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Quenmoor\\pellmark]\r\n"
      "\"SourcePath\"=\"D:\\\\Satellite\\\\Z\xC3\xBCrich\"\r\n"
      "\"ProcessBitmaps\"=dword:00000001\r\n"
      "\"Expand\"=hex(2):25,00,55,00,53,00,45,00,52,00,25,00,5c,00,fc,00,00,00\r\n"
      "\"Multi\"=hex(7):61,00,00,00,00,00\r\n"
      "\r\n";
  const std::string bom = "\xFF\xFE";
  // The same text as UTF-16LE with and without its byte order mark, then as UTF-8 with and without
  // one; the encoding has to be recognised when no mark is there.
  for (const std::string& bytes : {bom + ToUtf16Le(text), ToUtf16Le(text), "\xEF\xBB\xBF" + text, text}) {
    const RegistryDocument doc = RegistryDocument::Parse(bytes);
    EXPECT_EQ(doc.Find(kKey, "SourcePath"), RegistryValue::String("D:\\Satellite\\Z\xC3\xBCrich"));
    EXPECT_EQ(doc.Find(kKey, "ProcessBitmaps"), RegistryValue::Dword(1));
    // A version 5 file stores hex(2) text as UTF-16LE, two bytes per character: 25 00 is "%" and
    // fc 00 is the u with two dots, which comes out as C3 BC in UTF-8. This holds even when the
    // file itself is UTF-8.
    EXPECT_EQ(doc.Find(kKey, "Expand"), (RegistryValue{RegistryType::ExpandString, "%USER%\\\xC3\xBC", 0}));
    EXPECT_EQ(doc.Find(kKey, "Multi")->type, RegistryType::Other);
    // Written back as UTF-8, still a version-5 file.
    const std::string out = doc.Serialize();
    EXPECT_EQ(out.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
    EXPECT_EQ(RegistryDocument::Parse(out).Entries(), doc.Entries());
  }
}

// Whatever the parser makes of damaged bytes, it must be stable: writing the result and reading it
// again has to give the same entries.
TEST(RegistryDocumentTest, CorruptInputNeverThrowsAndKeepsTheValidPart) {
  const std::string valid = "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\pellmark]\n\"A\"=\"a\"\n";
  const std::string corrupt[] = {
      "",
      std::string("\0\0\0\0", 4),
      "\xFF\xFE",
      "\xFF\xFE\x00\xD8",  // a lone surrogate
      valid + "\"B\"=\"trunc",
      valid + "\"C\"=hex:01,\\",  // a continuation cut off by the end of the file
      valid + std::string("\x80\xFF\x00garbage\n[", 12),
      "[\n]\n[]\n[\\]\n\"=\n@\n@=\n\"\"=\"\"\n",
  };
  for (const std::string& bytes : corrupt) {
    const RegistryDocument doc = RegistryDocument::Parse(bytes);
    const RegistryDocument again = RegistryDocument::Parse(doc.Serialize());
    EXPECT_EQ(again.Entries(), doc.Entries());
    // Picks the inputs that begin with the intact section, where the value ahead of the damage has
    // to survive.
    if (bytes.rfind(valid, 0) == 0) {
      EXPECT_EQ(doc.Find(kKey, "A"), RegistryValue::String("a"));
    }
  }
}

// The last line ends in a backslash, which asks for more bytes from the next line. A value or
// section header written directly below would be read as part of it, so additions must be kept
// apart from it; both kinds of addition are checked.
TEST(RegistryDocumentTest, ValueAddedAfterCutOffContinuationIsNotSwallowed) {
  RegistryDocument doc =
      RegistryDocument::Parse("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\pellmark]\n\"C\"=hex:01,\\");
  doc.SetString(kKey, "After", "x");
  doc.SetString("\\Software\\Other", "New", "y");
  const RegistryDocument back = RegistryDocument::Parse(doc.Serialize());
  EXPECT_EQ(back.Find(kKey, "After"), RegistryValue::String("x"));
  EXPECT_EQ(back.Find("\\Software\\Other", "New"), RegistryValue::String("y"));
}

}  // namespace
}  // namespace pellmark::settings
