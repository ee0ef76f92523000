#include "archive/Gallery.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "archive/GalleryLibrary.hpp"
#include "archive/HtmlText.hpp"
#include "archive/JsonText.hpp"
#include "archive/Thumbnail.hpp"
#include "decoder/AtomicOutput.hpp"
#include "decoder/MapImages.hpp"
#include "decoder/ProductList.hpp"
#include "decoder/ProjectedImages.hpp"
#include "image/PngWriter.hpp"
#include "maps/GeoTiff.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/WholeFile.hpp"

namespace pellmark::archive {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCardsFile = "cards.tsv";
constexpr std::string_view kThumbsFolder = "thumbs";
constexpr std::string_view kEndOfCard = ".";
constexpr std::string_view kLibraryFolder = "lib";
constexpr std::string_view kCoastFile = "coast.js";
constexpr std::string_view kProjectedFolder = "projected";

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

// A footprint as "lon,lat,lon,lat,...", degrees to two decimals whatever the locale: the
// field of cards.tsv and, in brackets, the page's array.
std::string FootprintText(const std::vector<maps::TLonLat>& footprint) {
  std::string out;
  char number[32];
  for (const maps::TLonLat& point : footprint) {
    for (const double value : {point.Lon, point.Lat}) {
      const auto end = std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 2).ptr;
      if (!out.empty()) out += ',';
      out.append(number, end);
    }
  }
  return out;
}

std::optional<std::vector<maps::TLonLat>> ParseFootprint(std::string_view text) {
  std::vector<double> values;
  for (size_t from = 0; from < text.size();) {
    const size_t comma = std::min(text.find(',', from), text.size());
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + from, text.data() + comma, value);
    if (error != std::errc() || end != text.data() + comma || !std::isfinite(value)) return std::nullopt;
    values.push_back(value);
    from = comma + 1;
    if (comma + 1 == text.size()) return std::nullopt;  // a comma with nothing after it
  }
  if (values.size() % 2 != 0) return std::nullopt;
  std::vector<maps::TLonLat> footprint;
  for (size_t i = 0; i < values.size(); i += 2) {
    if (std::fabs(values[i + 1]) > 90) return std::nullopt;
    footprint.push_back({values[i], values[i + 1]});
  }
  return footprint;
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
    ".card .products{display:flex;gap:4px;margin-top:4px}"
    ".card .products img{width:auto;height:60px;flex:1 1 0;min-width:0}"
    "figcaption{font-size:13px;line-height:1.4;margin-top:6px;overflow-wrap:anywhere}"
    ".notes{margin:4px 0 0;padding-left:1.2em;color:#c0c6cc}a{color:#9cc8ff}"
    "header button{background:#2b2f35;color:#e8e8e8;border:1px solid #555;padding:.3em .8em}"
    "header button[aria-pressed=true]{background:#3d6da8}"
    "#mapview{display:flex;gap:12px;height:calc(100vh - 7em)}#mapview[hidden]{display:none}"
    "#map{flex:1;background:#10151c}#side{width:300px;overflow:auto}"
    ".leaflet-container{background:#10151c}";

// Makes the cards of the chosen satellite, class, days and place, month by month, in blocks
// that are filled when they come near the view and emptied (keeping their height) when they
// leave it, so only a few hundred cards are ever in the page; and on the map, the footprints
// of the latest chosen passes (an SVG polygon each; the map is an equirectangular plane, as the
// projected pictures are, so they lie on it as they are). Names become text and attribute
// values through the DOM, never markup. The address can preset the filter and the view.
constexpr std::string_view kScript = R"js('use strict';
const data=JSON.parse(document.getElementById('cards').textContent);
const $=id=>document.getElementById(id);
const s=$('satellite'),c=$('class'),from=$('from'),to=$('to');
const a=new URLSearchParams(location.hash.slice(1));
s.value=a.get('satellite')||'';c.value=a.get('class')||'';from.value=a.get('from')||'';to.value=a.get('to')||'';
const perBlock=48,mostOnMap=2000,months=new Map();
for(const m of document.querySelectorAll('section.month'))months.set(m.dataset.month,m);
const key=t=>/^[0-9]{4}-[0-9]{2}/.test(t)?t.slice(0,7):'';
let place=null,view=a.get('view')==='map'?'map':'timeline';
{const p=(a.get('place')||'').split(',').map(Number);if(p.length===2&&p.every(Number.isFinite))place=p;}
function el(tag,cls,text){const e=document.createElement(tag);if(cls)e.className=cls;
if(text!==undefined)e.textContent=text;return e;}
function card(d){const f=el('figure','card');f.dataset.satellite=d.s;f.dataset.class=d.c;
f.dataset.recording=d.r;const l=el('a');l.href=d.i;const img=el('img');img.src=d.th;img.alt=d.n;
img.loading='lazy';l.append(img);f.append(l);const shots=d.f.filter(x=>x.length>2);
if(shots.length){const p=el('div','products');for(const [label,link,th] of shots){const x=el('a');x.href=link;
x.title=label;const i=el('img');i.src=th;i.alt=label;i.loading='lazy';x.append(i);p.append(x);}f.append(p);}
const cap=el('figcaption');cap.append(el('b',null,d.t),el('br'),d.s+' \u00b7 '+d.c+' \u00b7 '+d.d,el('br'));
d.f.forEach(([label,link],i)=>{if(i)cap.append(' \u00b7 ');const x=el('a',null,label);x.href=link;cap.append(x);});
if(d.o.length){const u=el('ul','notes');for(const n of d.o)u.append(el('li',null,n));cap.append(u);}
f.append(cap);return f;}
function fill(b){if(b.firstChild)return;b.style.height='';for(const d of b.cards)b.append(card(d));}
function empty(b){if(!b.firstChild)return;b.style.height=b.offsetHeight+'px';b.replaceChildren();}
const seen=new IntersectionObserver(es=>{for(const e of es)e.isIntersecting?fill(e.target):empty(e.target);},
{rootMargin:'1500px 0px'});
// Whether a footprint (longitude, latitude, ...) holds a place, by the even-odd rule on the
// plane the map draws it on, the place's longitude taken nearest the footprint's.
function holds(g,lat,lon){const x=g[0]+((((lon-g[0])%360)+540)%360-180);let inside=false;
for(let i=0,j=g.length-2;i<g.length;j=i,i+=2){const xi=g[i],yi=g[i+1],xj=g[j],yj=g[j+1];
if((yi>lat)!==(yj>lat)&&x<xi+(lat-yi)*(xj-xi)/(yj-yi))inside=!inside;}return inside;}
function wanted(d){if((s.value!==''&&d.s!==s.value)||(c.value!==''&&d.c!==c.value))return false;
const day=d.t.slice(0,10);if((from.value&&day<from.value)||(to.value&&day>to.value))return false;
return place===null||(d.g.length>0&&holds(d.g,place[0],place[1]));}
function timeline(list){seen.disconnect();const chosen=new Map();
for(const d of list){const k=key(d.t);if(!chosen.has(k))chosen.set(k,[]);chosen.get(k).push(d);}
const cols=Math.max(1,Math.floor(($('timeline').clientWidth+12)/252));
for(const [k,m] of months){const list=chosen.get(k)||[];m.hidden=list.length===0;
m.querySelector('.count').textContent=list.length;const box=m.querySelector('.cards');box.replaceChildren();
for(let i=0;i<list.length;i+=perBlock){const b=el('div','block');b.cards=list.slice(i,i+perBlock);
b.style.height=Math.ceil(b.cards.length/cols)*300+'px';box.append(b);seen.observe(b);}}
for(const y of document.querySelectorAll('section.year')){let k=0;
for(const m of y.querySelectorAll('section.month'))if(!m.hidden)k+=Number(m.querySelector('.count').textContent);
y.hidden=k===0;y.querySelector('.count').textContent=k;}
for(const b of document.querySelectorAll('.block')){if(b.getBoundingClientRect().top>2*innerHeight)break;fill(b);}}
let map=null,footprints=null,overlay=null,mark=null,fitted=false,placing=false;const svg=window.L?L.svg({padding:0.5}):null;
const latLngs=g=>{const p=[];for(let i=0;i<g.length;i+=2)p.push([g[i+1],g[i]]);return p;};
// Names that differ in one digit get hues far apart.
function colour(name){let h=0;for(const ch of name)h=(h*31+ch.codePointAt(0))%3600;
return 'hsl('+Math.round(h*137.508)%360+',70%,62%)';}
function makeMap(){map=L.map('map',{crs:L.CRS.EPSG4326,attributionControl:false,minZoom:0,maxZoom:10,
zoomSnap:0.25,renderer:svg,maxBounds:[[-100,-400],[100,400]]});map.fitBounds([[-75,-180],[80,180]]);
if(window.pellmarkCoast)L.polyline(pellmarkCoast.map(latLngs),{renderer:svg,color:'#7d8792',weight:1,
interactive:false,className:'coast'}).addTo(map);
footprints=L.layerGroup().addTo(map);
map.on('click',e=>{if(placing)choosePlace(e.latlng);});}
function choosePlace(at){placing=false;place=[at.lat,at.lng];show();}
function choose(d,polygon){$('chosen').replaceChildren(card(d));if(overlay){overlay.remove();overlay=null;}
if(d.p){overlay=L.imageOverlay(d.p.src,[[d.p.b[1],d.p.b[0]],[d.p.b[3],d.p.b[2]]],{className:'projected',
opacity:0.9}).addTo(map);overlay.getElement().dataset.recording=d.r;polygon.bringToFront();}
const text=el('div','popup');text.append(el('b',null,d.t),el('br'),d.s+' \u00b7 '+d.c,el('br'),d.n);
polygon.bindPopup(text).openPopup();}
function drawMap(list){footprints.clearLayers();if(overlay){overlay.remove();overlay=null;}
$('chosen').replaceChildren();const placed=list.filter(d=>d.g.length>0),shown=placed.slice(-mostOnMap);
for(const d of shown){const polygon=L.polygon(latLngs(d.g),{renderer:svg,color:colour(d.s),weight:1,
fillOpacity:0.06,bubblingMouseEvents:false,className:'footprint'});
polygon.on('click',e=>placing?choosePlace(e.latlng):choose(d,polygon));polygon.addTo(footprints);
polygon.getElement().setAttribute('data-recording',d.r);}
if(mark)mark.remove();mark=place?L.circleMarker(place,{renderer:svg,radius:5,color:'#ffd84d',
interactive:false,className:'place'}).addTo(map):null;
const bare=list.length-placed.length;
$('mapnote').textContent=(shown.length<placed.length?'The latest '+shown.length+' of ':'')+placed.length+
(placed.length===1?' footprint':' footprints')+(bare?'; '+bare+(bare===1?' pass has':' passes have')+
' no footprint (no map was made for it)':'');
if(!fitted&&shown.length){fitted=true;map.fitBounds(L.featureGroup(footprints.getLayers()).getBounds(),
{maxZoom:4,padding:[20,20]});}}
function show(){const list=data.filter(wanted);$('shown').textContent=list.length;
$('placetext').textContent=place?place[0].toFixed(2)+'\u00b0, '+place[1].toFixed(2)+'\u00b0':'anywhere';
$('clearplace').hidden=place===null;$('chooseplace').setAttribute('aria-pressed',placing);
$('timeline').hidden=view!=='timeline';$('mapview').hidden=view!=='map';
for(const b of document.querySelectorAll('nav button'))b.setAttribute('aria-pressed',b.value===view);
if(view==='map'&&window.L){if(!map)makeMap();else map.invalidateSize();drawMap(list);}
if(view==='timeline')timeline(list);}
for(const b of document.querySelectorAll('nav button'))b.onclick=()=>{view=b.value;show();};
$('clearplace').onclick=()=>{place=null;show();};
$('chooseplace').onclick=()=>{placing=!placing;if(view!=='map')view='map';show();};
s.onchange=c.onchange=from.onchange=to.onchange=show;show();
)js";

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
  return line + FootprintText(card.Footprint) + '\t' + std::string(kEndOfCard);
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
  if (fields.size() != 6 && fields.size() != 9 && fields.size() != 10) return std::nullopt;
  std::vector<std::string> values;
  for (size_t i = 0; i < std::min<size_t>(fields.size(), 7); ++i) {
    std::optional<std::string> decoded = PercentDecode(fields[i]);
    if (!decoded) return std::nullopt;
    values.push_back(std::move(*decoded));
  }
  TGalleryCard card{values[0], values[1], values[2], values[3], values[4], values[5], {}, {}, {}, {}};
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
  if (fields.size() == 10) {
    std::optional<std::vector<maps::TLonLat>> footprint = ParseFootprint(fields[9]);
    if (!footprint) return std::nullopt;
    card.Footprint = std::move(*footprint);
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

// Every file of a card that is a picture (the products and the map) gets its own thumbnail,
// named as the image's is, so the page can show what each product looks like.
bool IsPicture(const std::string& file) {
  std::string extension = fs::path(file).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

std::string CardData(const TGalleryCard& card, const std::string& gallery_folder,
                     const TProjectedOverlay* overlay) {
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
           ScriptString(ImageLink(file, gallery_folder));
    std::error_code error;
    const std::string thumbnail = ThumbnailName(file);
    if (file != card.Image && IsPicture(file) &&
        fs::is_regular_file(fs::path(gallery_folder) / kThumbsFolder / thumbnail, error))
      out += "," + ScriptString(std::string(kThumbsFolder) + "/" + thumbnail);
    out += "]";
    first = false;
  }
  out += "],\"o\":[";
  first = true;
  for (const std::string& note : card.Notes) {
    out += std::string(first ? "" : ",") + ScriptString(note);
    first = false;
  }
  out += "],\"g\":[" + FootprintText(card.Footprint) + "]";
  if (overlay != nullptr) {
    out += ",\"p\":{\"src\":" + ScriptString(UrlPath(overlay->Picture)) + ",\"b\":[" +
           FootprintText({{overlay->West, overlay->South}, {overlay->East, overlay->North}}) + "]}";
  }
  return out + "}";
}

std::string GalleryPage(std::vector<TGalleryCard> cards, const std::string& gallery_folder,
                        const std::map<std::string, TProjectedOverlay>& overlays) {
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
      "<title>Pellmark gallery</title><link rel=\"stylesheet\" href=\"" +
      std::string(kLibraryFolder) + "/leaflet.css\"><style>" + std::string(kStyle) +
      "</style></head>\n<body><header><h1>Pellmark gallery</h1>"
      "<nav><button value=\"timeline\">Timeline</button> <button value=\"map\">Map</button></nav>";
  page += "<label>Satellite <select id=\"satellite\"><option value=\"\">all</option>" + Options(satellites) +
          "</select></label>";
  page += "<label>Class <select id=\"class\"><option value=\"\">all</option>" + Options(classes) +
          "</select></label>";
  page +=
      "<label>From <input type=\"date\" id=\"from\"></label><label>to <input type=\"date\" "
      "id=\"to\"></label>";
  page +=
      "<span>Place <span id=\"placetext\">anywhere</span> <button id=\"chooseplace\">choose on the "
      "map</button> <button id=\"clearplace\" hidden>any place</button></span>";
  page += "<span><span id=\"shown\">" + std::to_string(sorted.size()) + "</span> of " +
          std::to_string(sorted.size()) + " images</span></header>\n";
  page +=
      "<div id=\"mapview\" hidden><div id=\"map\"></div><div id=\"side\"><p id=\"mapnote\"></p>"
      "<p>Choose a footprint for its pass; after &ldquo;choose on the map&rdquo;, a place for every pass "
      "that saw it.</p>"
      "<div id=\"chosen\"></div></div></div>\n<main id=\"timeline\">\n";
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
  page += "</main>\n<script src=\"" + std::string(kLibraryFolder) + "/leaflet.js\"></script><script src=\"" +
          std::string(kCoastFile) + "\"></script>\n<script type=\"application/json\" id=\"cards\">[";
  for (size_t i = 0; i < sorted.size(); ++i) {
    const auto overlay = overlays.find(sorted[i].Image);
    page += (i == 0 ? "\n" : ",\n") +
            CardData(sorted[i], gallery_folder, overlay == overlays.end() ? nullptr : &overlay->second);
  }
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
                    result.Relative,  result.Outputs,         result.Messages,
                    result.Footprint};
  const std::string thumbs = folder_ + "/" + std::string(kThumbsFolder) + "/";
  std::error_code ec;
  // An image decoded again (--redo) may look otherwise now: its thumbnail is made again too.
  const auto replaced = [&result](const std::string& file) {
    return std::find(result.Replaced.begin(), result.Replaced.end(), file) != result.Replaced.end();
  };
  if (replaced(card.Image) || !fs::exists(thumbs + card.Thumbnail, ec))
    WriteThumbnail(card.Image, thumbs + card.Thumbnail, replaced(card.Image));
  // The products' and the map's own: a card without one of them still links the file.
  for (const std::string& file : result.Outputs) {
    if (file == card.Image || !IsPicture(file)) continue;
    const std::string thumbnail = thumbs + ThumbnailName(file);
    try {
      if (replaced(file) || !fs::exists(thumbnail, ec)) WriteThumbnail(file, thumbnail, replaced(file));
    } catch (const std::exception&) {
    }
  }
  return card;
}

void TGallery::Add(const TGalleryCard& card) { cards_.Append(CardLine(card)); }

namespace {

// Writes the file unless it already holds exactly these bytes.
void WriteFileOf(const std::string& path, std::string_view bytes) {
  const platform::TWholeFile there = platform::ReadWholeFile(path);
  if (there.Status == platform::TReadStatus::rsOk && there.Bytes == bytes) return;
  try {
    platform::TAtomicFile file(path, platform::TAtomicMode::amReplace);
    file.Write(bytes);
    file.Commit();
  } catch (const platform::EAtomicFileError& error) {
    throw std::runtime_error(error.what());
  }
}

// The shorelines (and lakes' shores) the map draws, from the coarsest data installed, thinned
// to what a map of the world shows, as one script setting one array of flat longitude and
// latitude lists (a page opened from file:// may run a script beside it but not read a JSON
// file). Without the data the list is empty and the map shows the footprints alone.
std::string CoastScript() {
  std::string out = "window.pellmarkCoast=[";
  for (const char resolution : {'c', 'l'}) {
    const fs::path file = maps::ShoreFileName(maps::kDefaultDataFolder, resolution);
    std::error_code error;
    if (!fs::is_regular_file(file, error)) continue;
    const maps::TShore shore = maps::ParseShore(maps::ReadShoreFile(file), file.string());
    bool first = true;
    for (const maps::TShoreBin& bin : shore.Bins) {
      // Bins east of 180° are drawn west of it, where the map has them.
      const double shift = bin.West >= 180 ? -360 : 0;
      for (const maps::TPolyline& segment : bin.Segments) {
        if (segment.Level != 1 && segment.Level != 2) continue;
        maps::TPolyline line = maps::Decimate(segment, 8.0);
        for (maps::TLonLat& point : line.Points) point.Lon += shift;
        out += std::string(first ? "\n[" : ",\n[") + FootprintText(line.Points) + "]";
        first = false;
      }
    }
    break;
  }
  return out + "];\n";
}

// The edges of a projected picture, kept beside it so a page is written without reading the
// GeoTIFF again: "west south east north".
std::optional<TProjectedOverlay> ReadBounds(const std::string& path, const std::string& picture) {
  const platform::TWholeFile file = platform::ReadWholeFile(path);
  if (file.Status != platform::TReadStatus::rsOk) return std::nullopt;
  std::optional<std::vector<maps::TLonLat>> corners = ParseFootprint(file.Bytes);
  if (!corners || corners->size() != 2) return std::nullopt;
  return TProjectedOverlay{picture, (*corners)[0].Lon, (*corners)[0].Lat, (*corners)[1].Lon,
                           (*corners)[1].Lat};
}

// The projected channel A beside a card's picture as the map lays it: grey, the cells the
// swath did not see transparent. Made again when the GeoTIFF is newer than it.
std::optional<TProjectedOverlay> ProjectedOverlay(const TGalleryCard& card, const std::string& folder) {
  const std::string tiff = decoder::ProjectedFileName(card.Image, "-channel-a");
  std::error_code error;
  const fs::file_time_type tiff_time = fs::last_write_time(tiff, error);
  if (error) return std::nullopt;
  const std::string stem = std::string(kProjectedFolder) + "/" + fs::path(card.Thumbnail).stem().string();
  const std::string picture = folder + "/" + stem + ".png";
  const std::string bounds = folder + "/" + stem + ".bounds";
  const fs::file_time_type made = fs::last_write_time(bounds, error);
  if (!error && made >= tiff_time)
    if (std::optional<TProjectedOverlay> known = ReadBounds(bounds, stem + ".png")) return known;
  try {
    const maps::TGeoRaster projected = maps::ReadGeoTiff(tiff);
    if (projected.Kind != maps::TCellKind::ckByte || projected.Bands.empty()) return std::nullopt;
    const maps::TLatLonGrid& grid = projected.Grid;
    const std::vector<float>& cells = projected.Bands.front();
    fs::create_directories(folder + "/" + std::string(kProjectedFolder), error);
    decoder::TAtomicOutput output(picture);
    const uint32_t width = static_cast<uint32_t>(grid.Width);
    image::WritePng(output.File(), picture, width, static_cast<uint32_t>(grid.Height), image::TPngKind::Rgba8,
                    [&](uint32_t y, uint8_t* row) {
                      const float* line = &cells[size_t{y} * width];
                      for (uint32_t x = 0; x < width; ++x) {
                        row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = static_cast<uint8_t>(line[x]);
                        row[4 * x + 3] = projected.IsNoData(line[x]) ? 0 : 255;
                      }
                    });
    output.Commit();
    const TProjectedOverlay overlay{stem + ".png", grid.West, grid.North - grid.Height * grid.Step,
                                    grid.West + grid.Width * grid.Step, grid.North};
    WriteFileOf(bounds, FootprintText({{overlay.West, overlay.South}, {overlay.East, overlay.North}}));
    return overlay;
  } catch (const std::exception&) {
    // A GeoTIFF being written, or not one of ours: the card goes without, the page is still made.
    return std::nullopt;
  }
}

}  // namespace

void TGallery::WriteIndex() const {
  const std::string library = folder_ + "/" + std::string(kLibraryFolder);
  std::error_code error;
  fs::create_directories(library, error);
  if (error) throw std::runtime_error("cannot make '" + library + "': " + error.message());
  WriteFileOf(library + "/leaflet.js", kLeafletScript);
  WriteFileOf(library + "/leaflet.css", kLeafletStyle);
  WriteFileOf(library + "/LICENSE-leaflet", kLeafletLicense);
  WriteFileOf(folder_ + "/" + std::string(kCoastFile), CoastScript());

  const std::vector<TGalleryCard> cards = ReadCards();
  std::map<std::string, TProjectedOverlay> overlays;
  for (const TGalleryCard& card : cards)
    if (std::optional<TProjectedOverlay> overlay = ProjectedOverlay(card, folder_))
      overlays[card.Image] = *overlay;
  const std::string page = GalleryPage(cards, folder_, overlays);
  const std::string index = folder_ + "/index.html";
  decoder::TAtomicOutput output(index);
  if (std::fwrite(page.data(), 1, page.size(), output.File()) != page.size()) {
    throw std::runtime_error("cannot write '" + index + "'");
  }
  output.Commit();
}

}  // namespace pellmark::archive
