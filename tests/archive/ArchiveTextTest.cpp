// What names from an archive become in the report and the gallery: any bytes, escaped so they
// can neither break a JSON line nor become markup, and coming back unchanged.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gumbo.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/Gallery.hpp"
#include "archive/HtmlText.hpp"
#include "archive/JsonText.hpp"
#include "archive/Utf8.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

namespace pellmark::archive {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A file name may hold anything but '/' and NUL.
const std::string kHostile = "06151235 \"<img src=x onerror='alert(1)'>\" & \\ \n\t\x01\xff\xc3(.wav";

// An element of a page as an HTML5 parser builds it: its tag, its attributes (values as the
// browser sees them, references resolved) and the text directly inside it.
struct TElement {
  std::string Tag;
  std::map<std::string, std::string> Attributes;
  std::string Text;
};

void Collect(const GumboNode* node, std::vector<TElement>& elements) {
  if (node->type != GUMBO_NODE_ELEMENT) return;
  const GumboElement& element = node->v.element;
  TElement out;
  out.Tag = element.tag == GUMBO_TAG_UNKNOWN ? "?" : gumbo_normalized_tagname(element.tag);
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
    out.Attributes[attribute->name] = attribute->value;
  }
  for (unsigned i = 0; i < element.children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
    if (child->type == GUMBO_NODE_TEXT) out.Text += child->v.text.text;
  }
  elements.push_back(std::move(out));
  for (unsigned i = 0; i < element.children.length; ++i)
    Collect(static_cast<const GumboNode*>(element.children.data[i]), elements);
}

// The page's elements in document order; a page the parser had to repair (any parse error)
// fails the test.
std::vector<TElement> ParseStrictly(const std::string& page) {
  const std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
      gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size()),
      [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
  EXPECT_EQ(output->errors.length, 0u) << "the parser repaired the page:\n" << page;
  std::vector<TElement> elements;
  Collect(output->root, elements);
  return elements;
}

std::vector<const TElement*> Elements(const std::vector<TElement>& all, const std::string& tag) {
  std::vector<const TElement*> found;
  for (const TElement& element : all)
    if (element.Tag == tag) found.push_back(&element);
  return found;
}

TEST(Utf8Test, WellFormedSequencesOnly) {
  struct Case {
    std::string text;
    size_t length;
  };
  const Case cases[] = {
      {"a", 1},
      {"\xc3\xa9", 2},          // é
      {"\xe2\x82\xac", 3},      // €
      {"\xf0\x9f\x9b\xb0", 4},  // U+1F6F0
      {"\xc0\xaf", 0},          // overlong '/'
      {"\xe0\x80\xaf", 0},      // overlong, three bytes
      {"\xed\xa0\x80", 0},      // a surrogate
      {"\xf4\x90\x80\x80", 0},  // above U+10FFFF
      {"\xe2\x82", 0},          // cut short
      {"\x80", 0},              // a lone continuation byte
      {"\xff", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8SequenceLength(c.text), c.length) << c.text;
}

TEST(JsonTextTest, EscapesWhatJsonMustAndKeepsEveryByte) {
  EXPECT_EQ(JsonString("plain/name 1.wav"), "\"plain/name 1.wav\"");
  EXPECT_EQ(JsonString("a\"b\\c\nd\re\tf\x01g\x7f"), R"("a\"b\\c\nd\re\tf\u0001g\u007f")");
  EXPECT_EQ(JsonString("\xc3\xa9t\xc3\xa9"), "\"\xc3\xa9t\xc3\xa9\"");
  // Bytes that are not UTF-8 become lone surrogates, one per byte, as surrogateescape reads them.
  EXPECT_EQ(JsonString("x\xff\xc3(\xe2\x82"), R"("x\udcff\udcc3(\udce2\udc82")");
}

// Every control character, alone and between letters: none may reach the line raw (a strict
// reader refuses a raw one inside a string, and a raw line break would end the line), and a
// strict JSON reader must give back exactly the characters that went in.
TEST(JsonTextTest, EveryControlCharacterIsEscapedAndReadsBackUnderAStrictParser) {
  std::vector<int> controls;
  for (int c = 0x00; c < 0x20; ++c) controls.push_back(c);
  controls.push_back(0x7F);
  std::string array = "[";
  for (int c : controls) {
    const std::string text = "a" + std::string(1, static_cast<char>(c)) + "b";
    const std::string json = JsonString(text);
    for (unsigned char byte : json)
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "control 0x" << std::hex << c << " went raw into " << json;
    if (array.size() > 1) array += ',';
    array += json;
  }
  array += ']';
  // Python's json is strict by default: a raw control character in a string is an error.
  const test::TProcessRun run =
      test::RunProcess(test::TProcess{{"/usr/bin/python3", "-c",
                                       "import json, sys\n"
                                       "for s in json.loads(sys.argv[1]):\n"
                                       "    assert len(s) == 3 and s[0] == 'a' and s[2] == 'b', repr(s)\n"
                                       "    print(ord(s[1]))\n",
                                       array},
                                      {},
                                      {}});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  std::string expected;
  for (int c : controls) expected += std::to_string(c) + "\n";
  EXPECT_EQ(run.Out, expected);
}

TEST(HtmlTextTest, NoNameCanBecomeMarkup) {
  const std::string text = HtmlText(kHostile);
  for (const char* raw : {"<", ">", "\"", "'", "\n", "\x01", "\xff"}) EXPECT_THAT(text, Not(HasSubstr(raw)));
  EXPECT_THAT(text, HasSubstr("&lt;img src=x onerror=&#39;alert(1)&#39;&gt;"));
  EXPECT_THAT(text, HasSubstr("&quot; &amp; \\"));
  EXPECT_EQ(HtmlText("\xc3\xa9"), "\xc3\xa9");

  EXPECT_EQ(UrlPath("../2019/06 15\"<x>&.png"), "../2019/06%2015%22%3Cx%3E%26.png");
  EXPECT_EQ(UrlPath("\xff\n"), "%FF%0A");
}

// The cards the page carries as data, read as the page's script reads them.
Json::Value CardData(const std::vector<TElement>& page) {
  for (const TElement* script : Elements(page, "script")) {
    if (script->Attributes.count("id") == 0 || script->Attributes.at("id") != "cards") continue;
    EXPECT_EQ(script->Attributes.at("type"), "application/json");
    // Nothing in the data can end the element or open a comment in it.
    EXPECT_EQ(script->Text.find('<'), std::string::npos);
    Json::Value cards;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(
        reader->parse(script->Text.data(), script->Text.data() + script->Text.size(), &cards, &errors))
        << errors;
    return cards;
  }
  ADD_FAILURE() << "the page has no card data";
  return {};
}

// The year and month sections in order: (data-year or data-month, the count in its heading).
std::vector<std::pair<std::string, std::string>> Groups(const std::vector<TElement>& page) {
  std::vector<std::pair<std::string, std::string>> groups;
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i].Tag != "section") continue;
    const bool year = page[i].Attributes.at("class") == "year";
    const std::string name = page[i].Attributes.at(year ? "data-year" : "data-month");
    // The heading's count is the first span after the section's own element.
    for (size_t j = i + 1; j < page.size(); ++j) {
      if (page[j].Tag == "span" && page[j].Attributes.at("class") == "count") {
        groups.emplace_back(std::string(year ? "year " : "month ") + name, page[j].Text);
        break;
      }
    }
  }
  return groups;
}

TEST(GalleryTest, CardLinesComeBackAndACutLineIsDropped) {
  const TGalleryCard card{"2019-06-15 12:35",
                          "NOAA 15",
                          "NOAA",
                          "northbound",
                          "/img/" + kHostile,
                          "0a.jpg",
                          "2019/" + kHostile,
                          {"/img/" + kHostile, "/img/a,b-thermal.png", "/img/,"},
                          {"calibration: default set, channels 2 and 4", "map: placed, x, by the coastline"},
                          {{-179.25, 61.5}, {181.75, -0.05}, {0, 0}}};
  const std::string line = CardLine(card);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(ParseCardLine(line), card);
  for (size_t cut : {size_t{0}, size_t{5}, line.size() - 1})
    EXPECT_EQ(ParseCardLine(line.substr(0, cut)), std::nullopt);
  EXPECT_EQ(ParseCardLine("a\tb\t."), std::nullopt);  // too few fields
  // A card without files or notes, and one written by an earlier run with six fields.
  const TGalleryCard bare{"2019-06-15 12:35", "NOAA 15", "NOAA", "", "/img/a.png",
                          "0b.jpg",           "a.wav",   {},     {}, {}};
  EXPECT_EQ(ParseCardLine(CardLine(bare)), bare);
  const TGalleryCard old{"2019-06-15 12:35", "NOAA 15", "NOAA", "northbound", "/img/a b.png",
                         "0c.jpg",           "",        {},     {},           {}};
  EXPECT_EQ(ParseCardLine("2019-06-15%2012%3A35\tNOAA%2015\tNOAA\tnorthbound\t/img/a%20b.png\t0c.jpg\t."),
            old);
  // Nine fields, as runs before footprints wrote them.
  TGalleryCard nine = old;
  nine.Recording = "a.wav";
  nine.Files = {"/img/a b.png"};
  EXPECT_EQ(ParseCardLine("2019-06-15%2012%3A35\tNOAA%2015\tNOAA\tnorthbound\t/img/a%20b.png\t0c.jpg\ta.wav\t"
                          "/img/a%20b.png\t\t."),
            nine);
}

// Degrees to two decimals, whatever the locale, and an edited footprint drops the line rather
// than drawing a pass somewhere it never was.
TEST(GalleryTest, FootprintsKeepTheirDegreesAndAnEditedOneDropsTheLine) {
  TGalleryCard card{"2019-06-15 12:35", "NOAA 15", "NOAA", "", "/img/a.png", "0b.jpg", "a.wav", {}, {}, {}};
  card.Footprint = {{12.344, -0.006}, {-181.5, 89.999}};
  const std::string line = CardLine(card);
  EXPECT_THAT(line, HasSubstr("\t12.34,-0.01,-181.50,90.00\t."));
  const std::optional<TGalleryCard> back = ParseCardLine(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Footprint, (std::vector<maps::TLonLat>{{12.34, -0.01}, {-181.5, 90}}));
  const std::string head = line.substr(0, line.rfind('\t', line.size() - 3) + 1);
  for (const char* field :
       {"1.5", "1.5,2,3", "1.5,,2,3", "1.5,2,", "1,2,3,x", "1,91,2,3", "1,nan,2,3", "1,2,3,4 "})
    EXPECT_EQ(ParseCardLine(head + field + "\t."), std::nullopt) << field;
  EXPECT_TRUE(ParseCardLine(head + "\t."));  // no footprint
}

TEST(GalleryTest, PageGroupsByYearAndMonthSortsByTimeAndKeepsOneCardPerImage) {
  const std::vector<TGalleryCard> cards = {
      {"2020-01-02 10:00",
       "METEOR 3-5",
       "Meteor",
       "southbound",
       "/g/../img/b.jpg",
       "b.jpg",
       "b.wav",
       {},
       {},
       {}},
      {"2019-06-15 12:35", "NOAA 15", "NOAA", "northbound", "/img/" + kHostile, "h.jpg", "h.wav", {}, {}, {}},
      {"2019-06-15 12:35", "NOAA 15", "NOAA", "northbound", "/img/a.png", "old.jpg", "a.wav", {}, {}, {}},
      {"2019-06-15 12:35",
       "NOAA 15",
       "NOAA",
       "northbound",
       "/img/a.png",
       "a.jpg",
       "a.wav",
       {},
       {},
       {}},  // again
      {"2019-07-01 00:10", "NOAA 19", "NOAA", "southbound", "/img/c.png", "c.jpg", "c.wav", {}, {}, {}},
      {"2019-13-01 00:10", "NOAA 19", "NOAA", "southbound", "/img/d.png", "d.jpg", "d.wav", {}, {}, {}},
  };
  const std::string text = GalleryPage(cards, "/g");
  const std::vector<TElement> page = ParseStrictly(text);
  using Groups_ = std::vector<std::pair<std::string, std::string>>;
  // A time without a real month is under no date, ahead of the dated ones.
  EXPECT_EQ(Groups(page), (Groups_{{"year ", "1"},
                                   {"month ", "1"},
                                   {"year 2019", "3"},
                                   {"month 2019-06", "2"},
                                   {"month 2019-07", "1"},
                                   {"year 2020", "1"},
                                   {"month 2020-01", "1"}}));
  const Json::Value data = CardData(page);
  ASSERT_EQ(data.size(), 5u);
  EXPECT_THAT(text, Not(HasSubstr("old.jpg")));
  // By time, then by image path: the hostile name (it begins with a digit), a.png, c.png, the
  // thirteenth month as its time sorts, b.jpg of the next year.
  std::vector<std::string> thumbs;
  for (const Json::Value& card : data) thumbs.push_back(card["th"].asString());
  EXPECT_EQ(thumbs, (std::vector<std::string>{"thumbs/h.jpg", "thumbs/a.jpg", "thumbs/c.jpg", "thumbs/d.jpg",
                                              "thumbs/b.jpg"}));
  // Links relative to the gallery, percent-encoded; the name itself comes back whole as text.
  EXPECT_EQ(data[4]["i"].asString(), "../img/b.jpg");
  EXPECT_THAT(data[0]["i"].asString(),
              HasSubstr("../img/06151235%20%22%3Cimg%20src%3Dx%20onerror%3D%27alert%281%29%27%3E%22"));
  EXPECT_EQ(data[0]["r"].asString(), "h.wav");
  EXPECT_EQ(data[0]["f"][0][0].asString().substr(0, 40), kHostile.substr(0, 40));
  // No element or attribute from the name.
  EXPECT_THAT(text, Not(HasSubstr("<img src=x")));
  EXPECT_EQ(text.find("<script>"), text.rfind("<script>"));
  EXPECT_THAT(text, Not(HasSubstr("http")));  // nothing from the network
  EXPECT_THAT(text, HasSubstr("<option value=\"METEOR 3-5\">METEOR 3-5</option>"));
}

// Satellite and class names come from pass lists and element sets, which anyone may write: on
// the page they are the filter's values and the cards' data, never markup or attributes.
TEST(GalleryTest, HostileSatelliteAndClassNamesStayValuesWhenTheBrowserParsesThePage) {
  const std::string satellite = "NOAA 15\" onmouseover=\"alert(1)\" x='<script>alert(2)</script><!--";
  const std::string class_name = "NOAA' data-x=\"&amp;<b>bold</b>";
  const std::vector<TGalleryCard> cards = {
      {"2019-06-15 12:35",
       satellite,
       class_name,
       "northbound",
       "/img/06151235.png",
       "a.jpg",
       "06151235.wav",
       {},
       {"calibration </script><script>alert(3)</script>"},
       {}},
      {"2019-06-15 14:05",
       "METEOR 3-5",
       "Meteor",
       "southbound",
       "/img/06151405.jpg",
       "b.jpg",
       "06151405.wav",
       {},
       {},
       {}},
  };
  const std::vector<TElement> page = ParseStrictly(GalleryPage(cards, "/g"));

  // Only the elements the page is made of: nothing from a name became one.
  std::set<std::string> tags;
  for (const TElement& element : page) tags.insert(element.Tag);
  EXPECT_EQ(tags, (std::set<std::string>{"html",   "head",   "meta",  "title", "link",   "style",
                                         "body",   "header", "h1",    "nav",   "button", "label",
                                         "select", "option", "input", "span",  "main",   "section",
                                         "h2",     "h3",     "div",   "p",     "script"}));
  // The map library and the coastlines from the gallery folder, the data and the code.
  std::vector<std::string> sources;
  for (const TElement* script : Elements(page, "script"))
    sources.push_back(script->Attributes.count("src") ? script->Attributes.at("src") : "inline");
  EXPECT_EQ(sources, (std::vector<std::string>{"lib/leaflet.js", "coast.js", "inline", "inline"}));

  // The data carries the names whole, as the values the filter compares.
  const Json::Value data = CardData(page);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0]["s"].asString(), satellite);
  EXPECT_EQ(data[0]["c"].asString(), class_name);
  EXPECT_EQ(data[0]["o"][0].asString(), "calibration </script><script>alert(3)</script>");
  EXPECT_EQ(data[1]["s"].asString(), "METEOR 3-5");

  // The filter offers exactly the names the cards carry, so choosing one shows its cards.
  std::vector<std::pair<std::string, std::string>> options;
  for (const TElement* option : Elements(page, "option"))
    options.emplace_back(option->Attributes.at("value"), option->Text);
  EXPECT_THAT(options, ::testing::UnorderedElementsAre(
                           std::pair{std::string(), std::string("all")}, std::pair{satellite, satellite},
                           std::pair{std::string("METEOR 3-5"), std::string("METEOR 3-5")},
                           std::pair{std::string(), std::string("all")}, std::pair{class_name, class_name},
                           std::pair{std::string("Meteor"), std::string("Meteor")}));
}

// A card links every file written for it by what it is; a NOAA picture whose map was made
// after its card (or by an earlier run's card, which lists no files) still gets the map.
TEST(GalleryTest, ACardLinksItsFilesByWhatTheyAreAndAMapFoundBesideThePicture) {
  const test::TempDir dir;
  const std::string with_map = test::WriteFile(dir / "img" / "06151235.png", "png").string();
  test::WriteFile(dir / "img" / "06151235-map.png", "map");
  const std::string without = test::WriteFile(dir / "img" / "06151300.png", "png").string();
  const std::string img = (dir / "img").string();
  const std::vector<TGalleryCard> cards = {
      {"2019-06-15 12:35", "NOAA 15", "NOAA", "northbound", with_map, "a.jpg", "", {}, {}, {}},
      {"2019-06-15 13:00",
       "NOAA 15",
       "NOAA",
       "southbound",
       without,
       "b.jpg",
       "06151300.wav",
       {without, img + "/06151300-thermal.png", img + "/06151300-colour.png",
        img + "/06151300-map-overlay.png", img + "/06151300.txt"},
       {},
       {}},
  };
  const Json::Value data = CardData(ParseStrictly(GalleryPage(cards, (dir / "gallery").string())));
  ASSERT_EQ(data.size(), 2u);
  const auto files = [](const Json::Value& card) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Json::Value& file : card["f"]) out.emplace_back(file[0].asString(), file[1].asString());
    return out;
  };
  using Files = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(files(data[0]),
            (Files{{"06151235.png", "../img/06151235.png"}, {"map", "../img/06151235-map.png"}}));
  EXPECT_EQ(files(data[1]), (Files{{"06151300.png", "../img/06151300.png"},
                                   {"thermal", "../img/06151300-thermal.png"},
                                   {"colour", "../img/06151300-colour.png"},
                                   {"map overlay", "../img/06151300-map-overlay.png"},
                                   {"06151300.txt", "../img/06151300.txt"}}));
}

}  // namespace
}  // namespace pellmark::archive
