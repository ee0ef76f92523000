#include "archive/Gallery.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "archive/HtmlText.hpp"
#include "archive/Thumbnail.hpp"
#include "decoder/AtomicOutput.hpp"
#include "decoder/MapImages.hpp"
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
    "main{display:grid;grid-template-columns:repeat(auto-fill,minmax(240px,1fr));gap:12px;margin-top:1em}"
    ".card{background:#2b2f35;border-radius:6px;padding:8px;margin:0}"
    ".card[hidden]{display:none}.card "
    "img{width:100%;height:180px;object-fit:contain;display:block;background:#000}"
    "figcaption{font-size:13px;line-height:1.4;margin-top:6px;overflow-wrap:anywhere}"
    "a{color:#9cc8ff}";

// Shows the cards whose satellite and class match the two choices; the address can preset them.
constexpr std::string_view kScript =
    "const s=document.getElementById('satellite'),c=document.getElementById('class');"
    "const a=new URLSearchParams(location.hash.slice(1));s.value=a.get('satellite')||'';"
    "c.value=a.get('class')||'';\nfunction show(){let n=0;for(const e of document.querySelectorAll('.card')){"
    "e.hidden=(s.value!==''&&e.dataset.satellite!==s.value)||(c.value!==''&&e.dataset.class!==c.value);"
    "if(!e.hidden)n++;}document.getElementById('shown').textContent=n;}\n"
    "s.onchange=c.onchange=show;show();";

}  // namespace

std::string CardLine(const TGalleryCard& card) {
  std::string line;
  for (const std::string* field :
       {&card.Time, &card.Satellite, &card.ClassName, &card.Direction, &card.Image, &card.Thumbnail}) {
    line += UrlPath(*field);
    line += '\t';
  }
  return line + std::string(kEndOfCard);
}

std::optional<TGalleryCard> ParseCardLine(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    const std::string_view field =
        line.substr(start, tab == std::string_view::npos ? line.npos : tab - start);
    if (tab == std::string_view::npos) {
      if (field != kEndOfCard) return std::nullopt;
      break;
    }
    const std::optional<std::string> decoded = PercentDecode(field);
    if (!decoded) return std::nullopt;
    fields.push_back(*decoded);
    start = tab + 1;
  }
  if (fields.size() != 6) return std::nullopt;
  return TGalleryCard{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
}

// A NOAA picture decoded with its map has the map beside it; looked for when the page is
// written, so a map made after the card still gets its link.
std::string MapLink(const std::string& image, const std::string& gallery_folder) {
  const std::string map = decoder::MapImageName(image);
  std::error_code error;
  if (!fs::is_regular_file(map, error)) return "";
  return " &middot; <a href=\"" + ImageLink(map, gallery_folder) + "\">map</a>";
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

  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>Pellmark gallery</title><style>" +
      std::string(kStyle) + "</style></head>\n<body><header><h1>Pellmark gallery</h1>";
  page += "<label>Satellite <select id=\"satellite\"><option value=\"\">all</option>" + Options(satellites) +
          "</select></label>";
  page += "<label>Class <select id=\"class\"><option value=\"\">all</option>" + Options(classes) +
          "</select></label>";
  page += "<span><span id=\"shown\">" + std::to_string(sorted.size()) + "</span> of " +
          std::to_string(sorted.size()) + " images</span></header>\n<main>\n";
  for (const TGalleryCard& card : sorted) {
    const std::string link = ImageLink(card.Image, gallery_folder);
    const std::string name = HtmlText(fs::path(card.Image).filename().string());
    page += "<figure class=\"card\" data-satellite=\"" + HtmlText(card.Satellite) + "\" data-class=\"" +
            HtmlText(card.ClassName) + "\"><a href=\"" + link + "\"><img src=\"" +
            std::string(kThumbsFolder) + "/" + UrlPath(card.Thumbnail) + "\" alt=\"" + name +
            "\" loading=\"lazy\"></a><figcaption><b>" + HtmlText(card.Time) + "</b><br>" +
            HtmlText(card.Satellite) + " &middot; " + HtmlText(card.ClassName) + " &middot; " +
            HtmlText(card.Direction) + "<br><a href=\"" + link + "\">" + name + "</a>" +
            MapLink(card.Image, gallery_folder) + "</figcaption></figure>\n";
  }
  page += "</main>\n<script>" + std::string(kScript) + "</script>\n</body></html>\n";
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
                    result.Direction, result.Outputs.front(), ThumbnailName(result.Outputs.front())};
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
