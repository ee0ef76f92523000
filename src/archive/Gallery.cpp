#include "archive/Gallery.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "archive/HtmlText.hpp"
#include "archive/JsonText.hpp"
#include "archive/Thumbnail.hpp"
#include "decoder/AtomicOutput.hpp"
#include "decoder/MapImages.hpp"
#include "decoder/ProductList.hpp"
#include "decoder/ProjectedImages.hpp"
#include "platform/AtomicFile.hpp"

namespace pellmark::archive {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCardsFile = "cards.tsv";
constexpr std::string_view kThumbsFolder = "thumbs";
constexpr std::string_view kEndOfCard = ".";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string ThumbnailName(std::string_view image) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : image) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.jpg", static_cast<unsigned long long>(hash));
  return name;
}

// The link from the gallery folder to the image: relative when both are on one tree, so the
// gallery and the images can move together.
std::string ImageLink(const std::string& image, const std::string& gallery_folder) {
  std::error_code ec;
  const fs::path target = fs::absolute(image, ec).lexically_normal();
  const fs::path base = fs::absolute(gallery_folder, ec).lexically_normal();
  const fs::path relative = target.lexically_relative(base);
  if (!relative.empty()) return UrlPath(relative.string());
  return "file://" + UrlPath(target.string());
}

std::string PrepareFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(fs::path(folder) / kThumbsFolder, ec);
  if (ec) throw std::runtime_error("cannot make the gallery folder '" + folder + "': " + ec.message());
  // A run that made thumbnails anew and was killed left their temporaries; a run that finds
  // every image carded writes none there.
  platform::RemoveStaleTemporariesOnce(folder + "/" + std::string(kThumbsFolder));
  return folder + "/" + std::string(kCardsFile);
}

std::string Options(const std::set<std::string>& values) {
  std::string out;
  for (const std::string& value : values) {
    const std::string text = HtmlText(value);
    out += "<option value=\"" + text + "\">" + text + "</option>";
  }
  return out;
}

constexpr std::string_view kStyle =
    "body{font-family:sans-serif;background:#1d2024;color:#e8e8e8;margin:1em}"
    "header{display:flex;gap:1em;align-items:center;flex-wrap:wrap}"
    "h2,h3{position:sticky;background:#1d2024;margin:0;padding:.3em 0;z-index:1}h2{top:0}h3{top:1.9em}"
    ".count{font-weight:normal;color:#a8b0b8;font-size:80%}.count::before{content:'('}.count::after{content:'"
    ")'}"
    ".block{display:grid;grid-template-columns:repeat(auto-fill,minmax(240px,1fr));gap:12px;margin:0 0 12px}"
    ".card{background:#2b2f35;border-radius:6px;padding:8px;margin:0}"
    ".card img{width:100%;height:180px;object-fit:contain;display:block;background:#000}"
    "figcaption{font-size:13px;line-height:1.4;margin-top:6px;overflow-wrap:anywhere}"
    ".notes{margin:4px 0 0;padding-left:1.2em;color:#c0c6cc}a{color:#9cc8ff}";

// Makes the cards of the chosen satellite and class, month by month, in blocks that are filled
// when they come near the view and emptied (keeping their height) when they leave it, so only
// a few hundred cards are ever in the page. Names become text and attribute values through the
// DOM, never markup. The address can preset the filter.
constexpr std::string_view kScript =
    "const data=JSON.parse(document.getElementById('cards').textContent);\n"
    "const s=document.getElementById('satellite'),c=document.getElementById('class');\n"
    "const a=new URLSearchParams(location.hash.slice(1));s.value=a.get('satellite')||'';"
    "c.value=a.get('class')||'';\n"
    "const perBlock=48,months=new Map();\n"
    "for(const m of document.querySelectorAll('section.month'))months.set(m.dataset.month,m);\n"
    "const key=t=>/^[0-9]{4}-[0-9]{2}/.test(t)?t.slice(0,7):'';\n"
    "function el(tag,cls,text){const e=document.createElement(tag);if(cls)e.className=cls;"
    "if(text!==undefined)e.textContent=text;return e;}\n"
    "function card(d){const f=el('figure','card');f.dataset.satellite=d.s;f.dataset.class=d.c;"
    "f.dataset.recording=d.r;const l=el('a');l.href=d.i;const img=el('img');img.src=d.th;img.alt=d.n;"
    "img.loading='lazy';l.append(img);f.append(l);const cap=el('figcaption');"
    "cap.append(el('b',null,d.t),el('br'),d.s+' \\u00b7 '+d.c+' \\u00b7 '+d.d,el('br'));"
    "d.f.forEach(([label,link],i)=>{if(i)cap.append(' \\u00b7 ');const x=el('a',null,label);x.href=link;"
    "cap.append(x);});if(d.o.length){const u=el('ul','notes');for(const n of d.o)u.append(el('li',null,n));"
    "cap.append(u);}f.append(cap);return f;}\n"
    "function fill(b){if(b.firstChild)return;b.style.height='';for(const d of b.cards)b.append(card(d));}\n"
    "function empty(b){if(!b.firstChild)return;b.style.height=b.offsetHeight+'px';b.replaceChildren();}\n"
    "const seen=new IntersectionObserver(es=>{for(const e of "
    "es)e.isIntersecting?fill(e.target):empty(e.target);},"
    "{rootMargin:'1500px 0px'});\n"
    "function show(){seen.disconnect();const chosen=new Map();let n=0;\n"
    "for(const d of data){if((s.value!==''&&d.s!==s.value)||(c.value!==''&&d.c!==c.value))continue;n++;"
    "const k=key(d.t);if(!chosen.has(k))chosen.set(k,[]);chosen.get(k).push(d);}\n"
    "const cols=Math.max(1,Math.floor((document.getElementById('timeline').clientWidth+12)/252));\n"
    "for(const [k,m] of months){const list=chosen.get(k)||[];m.hidden=list.length===0;"
    "m.querySelector('.count').textContent=list.length;const "
    "box=m.querySelector('.cards');box.replaceChildren();\n"
    "for(let i=0;i<list.length;i+=perBlock){const b=el('div','block');b.cards=list.slice(i,i+perBlock);"
    "b.style.height=Math.ceil(b.cards.length/cols)*300+'px';box.append(b);seen.observe(b);}}\n"
    "for(const y of document.querySelectorAll('section.year')){let k=0;"
    "for(const m of "
    "y.querySelectorAll('section.month'))if(!m.hidden)k+=Number(m.querySelector('.count').textContent);"
    "y.hidden=k===0;y.querySelector('.count').textContent=k;}\n"
    "document.getElementById('shown').textContent=n;\n"
    "for(const b of "
    "document.querySelectorAll('.block')){if(b.getBoundingClientRect().top>2*innerHeight)break;fill(b);}}\n"
    "s.onchange=c.onchange=show;show();";

constexpr std::string_view kMonthNames[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};

// "YYYY-MM" of a card's time, the month it is shown under; empty when the time has none.
std::string MonthOf(const std::string& time) {
  if (time.size() < 7 || time[4] != '-') return "";
  for (size_t i : {0, 1, 2, 3, 5, 6})
    if (time[i] < '0' || time[i] > '9') return "";
  const int month = (time[5] - '0') * 10 + (time[6] - '0');
  if (month < 1 || month > 12) return "";
  return time.substr(0, 7);
}

// A JSON string that is also safe as the text of a script element: no '<' can end it or
// open a comment there, whatever the name holds.
std::string ScriptString(std::string_view bytes) {
  std::string out;
  for (const char c : JsonString(bytes)) {
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else {
      out += c;
    }
  }
  return out;
}

// What a file of a card is called on it: the image by its name, the products and the map by
// what they are.
std::string FileLabel(const std::string& file, const std::string& image) {
  if (file == image) return fs::path(file).filename().string();
  if (file == decoder::MapImageName(image)) return "map";
  if (file == decoder::MapOverlayName(image)) return "map overlay";
  const std::string stem = (fs::path(image).parent_path() / fs::path(image).stem()).string();
  for (const decoder::TProductName& product : decoder::kProductNames)
    if (file == stem + std::string(product.Suffix)) return std::string(product.Name);
  // A projected picture by what it is and that it is the GIS's file: "channel-a GeoTIFF".
  for (const std::string& projected : decoder::ProjectedFileNames(image))
    if (file == projected)
      return projected.substr(stem.size() + 1, projected.size() - stem.size() - 5) + " GeoTIFF";
  return fs::path(file).filename().string();
}

}  // namespace

std::string CardLine(const TGalleryCard& card) {
  std::string line;
  for (const std::string* field : {&card.Time, &card.Satellite, &card.ClassName, &card.Direction, &card.Image,
                                   &card.Thumbnail, &card.Recording}) {
    line += UrlPath(*field);
    line += '\t';
  }
  // A list is one field of its items, each percent-encoded (so never holding a comma), joined
  // by commas. An empty item (no file or note is one) is left out, so an empty field is the
  // empty list.
  for (const std::vector<std::string>* list : {&card.Files, &card.Notes}) {
    std::string field;
    for (const std::string& item : *list)
      if (!item.empty()) field += (field.empty() ? "" : ",") + UrlPath(item);
    line += field + '\t';
  }
  return line + std::string(kEndOfCard);
}

std::optional<TGalleryCard> ParseCardLine(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    const std::string_view field =
        line.substr(start, tab == std::string_view::npos ? line.npos : tab - start);
    if (tab == std::string_view::npos) {
      if (field != kEndOfCard) return std::nullopt;
      break;
    }
    fields.push_back(field);
    start = tab + 1;
  }
  if (fields.size() != 6 && fields.size() != 9) return std::nullopt;
  std::vector<std::string> values;
  for (size_t i = 0; i < std::min<size_t>(fields.size(), 7); ++i) {
    std::optional<std::string> decoded = PercentDecode(fields[i]);
    if (!decoded) return std::nullopt;
    values.push_back(std::move(*decoded));
  }
  TGalleryCard card{values[0], values[1], values[2], values[3], values[4], values[5], {}, {}, {}};
  if (fields.size() == 6) return card;
  card.Recording = values[6];
  for (auto [field, list] : {std::pair{fields[7], &card.Files}, std::pair{fields[8], &card.Notes}}) {
    if (field.empty()) continue;
    for (size_t from = 0;;) {
      const size_t comma = field.find(',', from);
      std::optional<std::string> item = PercentDecode(field.substr(from, comma - from));
      if (!item) return std::nullopt;
      list->push_back(std::move(*item));
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
  }
  return card;
}

// The files a card links: those written for it, or for a card of an earlier run its image;
// and a NOAA picture's map, looked for when the page is written, so a map made after the card
// still gets its link.
std::vector<std::string> CardFiles(const TGalleryCard& card) {
  std::vector<std::string> files = card.Files;
  if (std::find(files.begin(), files.end(), card.Image) == files.end())
    files.insert(files.begin(), card.Image);
  const std::string map = decoder::MapImageName(card.Image);
  std::error_code error;
  if (std::find(files.begin(), files.end(), map) == files.end() && fs::is_regular_file(map, error))
    files.push_back(map);
  return files;
}

std::string CardData(const TGalleryCard& card, const std::string& gallery_folder) {
  std::string out = "{\"t\":" + ScriptString(card.Time) + ",\"s\":" + ScriptString(card.Satellite) +
                    ",\"c\":" + ScriptString(card.ClassName) + ",\"d\":" + ScriptString(card.Direction) +
                    ",\"r\":" + ScriptString(card.Recording) +
                    ",\"i\":" + ScriptString(ImageLink(card.Image, gallery_folder)) +
                    ",\"n\":" + ScriptString(fs::path(card.Image).filename().string()) +
                    ",\"th\":" + ScriptString(std::string(kThumbsFolder) + "/" + UrlPath(card.Thumbnail)) +
                    ",\"f\":[";
  bool first = true;
  for (const std::string& file : CardFiles(card)) {
    out += std::string(first ? "" : ",") + "[" + ScriptString(FileLabel(file, card.Image)) + "," +
           ScriptString(ImageLink(file, gallery_folder)) + "]";
    first = false;
  }
  out += "],\"o\":[";
  first = true;
  for (const std::string& note : card.Notes) {
    out += std::string(first ? "" : ",") + ScriptString(note);
    first = false;
  }
  return out + "]}";
}

std::string GalleryPage(std::vector<TGalleryCard> cards, const std::string& gallery_folder) {
  std::map<std::string, TGalleryCard> by_image;
  for (TGalleryCard& card : cards) by_image[card.Image] = std::move(card);
  std::vector<TGalleryCard> sorted;
  std::set<std::string> satellites;
  std::set<std::string> classes;
  for (auto& [image, card] : by_image) {
    satellites.insert(card.Satellite);
    classes.insert(card.ClassName);
    sorted.push_back(std::move(card));
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const TGalleryCard& a, const TGalleryCard& b) {
    return a.Time != b.Time ? a.Time < b.Time : a.Image < b.Image;
  });
  // Cards without a month first (their empty key sorts first), then month by month.
  std::map<std::string, size_t> by_month;
  for (const TGalleryCard& card : sorted) ++by_month[MonthOf(card.Time)];
  const std::vector<std::pair<std::string, size_t>> months(by_month.begin(), by_month.end());

  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>Pellmark gallery</title><style>" +
      std::string(kStyle) + "</style></head>\n<body><header><h1>Pellmark gallery</h1>";
  page += "<label>Satellite <select id=\"satellite\"><option value=\"\">all</option>" + Options(satellites) +
          "</select></label>";
  page += "<label>Class <select id=\"class\"><option value=\"\">all</option>" + Options(classes) +
          "</select></label>";
  page += "<span><span id=\"shown\">" + std::to_string(sorted.size()) + "</span> of " +
          std::to_string(sorted.size()) + " images</span></header>\n<main id=\"timeline\">\n";
  for (size_t i = 0; i < months.size();) {
    const std::string year = months[i].first.substr(0, 4);
    size_t end = i;
    size_t in_year = 0;
    for (; end < months.size() && months[end].first.substr(0, 4) == year; ++end)
      in_year += months[end].second;
    page += "<section class=\"year\" data-year=\"" + year + "\"><h2>" + (year.empty() ? "No date" : year) +
            " <span class=\"count\">" + std::to_string(in_year) + "</span></h2>\n";
    for (; i < end; ++i) {
      const std::string& month = months[i].first;
      const std::string name = month.empty() ? "" : std::string(kMonthNames[std::stoi(month.substr(5)) - 1]);
      page += "<section class=\"month\" data-month=\"" + month + "\"><h3>" + name +
              " <span class=\"count\">" + std::to_string(months[i].second) +
              "</span></h3><div class=\"cards\"></div></section>\n";
    }
    page += "</section>\n";
  }
  page += "</main>\n<script type=\"application/json\" id=\"cards\">[";
  for (size_t i = 0; i < sorted.size(); ++i)
    page += (i == 0 ? "\n" : ",\n") + CardData(sorted[i], gallery_folder);
  page += "]</script>\n<script>" + std::string(kScript) + "</script>\n</body></html>\n";
  return page;
}

TGallery::TGallery(std::string folder) : folder_(std::move(folder)), cards_(PrepareFolder(folder_), true) {
  for (const TGalleryCard& card : ReadCards()) carded_.insert(card.Image);
}

std::vector<TGalleryCard> TGallery::ReadCards() const {
  std::vector<TGalleryCard> cards;
  if (std::FILE* file = std::fopen(cards_.Path().c_str(), "rb")) {
    std::string line;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
      if (c != '\n') {
        line += static_cast<char>(c);
        continue;
      }
      if (std::optional<TGalleryCard> card = ParseCardLine(line)) cards.push_back(std::move(*card));
      line.clear();
    }
    std::fclose(file);
  }
  return cards;
}

TGalleryCard TGallery::MakeCard(const TRecordingResult& result) const {
  if (result.Outputs.empty()) throw std::logic_error("a gallery card for a recording without an image");
  TGalleryCard card{result.Time,      result.Satellite,       result.ClassName,
                    result.Direction, result.Outputs.front(), ThumbnailName(result.Outputs.front()),
                    result.Relative,  result.Outputs,         result.Messages};
  const std::string thumbnail = folder_ + "/" + std::string(kThumbsFolder) + "/" + card.Thumbnail;
  std::error_code ec;
  // An image decoded again (--redo) may look otherwise now: its thumbnail is made again too.
  const bool replaced =
      std::find(result.Replaced.begin(), result.Replaced.end(), card.Image) != result.Replaced.end();
  if (replaced || !fs::exists(thumbnail, ec)) WriteThumbnail(card.Image, thumbnail, replaced);
  return card;
}

void TGallery::Add(const TGalleryCard& card) { cards_.Append(CardLine(card)); }

void TGallery::WriteIndex() const {
  const std::string page = GalleryPage(ReadCards(), folder_);
  const std::string index = folder_ + "/index.html";
  decoder::TAtomicOutput output(index);
  if (std::fwrite(page.data(), 1, page.size(), output.File()) != page.size()) {
    throw std::runtime_error("cannot write '" + index + "'");
  }
  output.Commit();
}

}  // namespace pellmark::archive
