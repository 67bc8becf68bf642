#include "pictures/gallery/search.h"

#include <cstdio>

#include "report/utf8.h"

namespace vx::pictures {
namespace {

// What a part's script is made of, around its three lists.
constexpr std::string_view kCall = "vxSearchPart(";
constexpr std::string_view kAfterNumber = ",[";
constexpr std::string_view kAfterPages = "],[";
constexpr std::string_view kAfterSuppliers = "],[\n";
constexpr std::string_view kEnd = "\n]);\n";

}  // namespace

std::string search_part_file(size_t number) { return "search/" + std::to_string(number) + ".js"; }

std::string js_string(std::string_view text) {
  const std::string shown = report::visible_text(text);
  std::string out = "\"";
  out.reserve(shown.size() + 2);
  for (size_t at = 0; at < shown.size(); ++at) {
    const char c = shown[at];
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"' || c == '\'') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F || c == '<' || c == '>') {
      // visible_text leaves no control character; one is escaped all the same.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", b);
      out += hex;
    } else if (shown.compare(at, 3, "\xE2\x80\xA8") == 0 ||
               shown.compare(at, 3, "\xE2\x80\xA9") == 0) {
      // U+2028 and U+2029 end a line in older readers of script.
      out += shown[at + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      at += 2;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

SearchParts::SearchParts(Write write, size_t bound) : write_(std::move(write)), bound_(bound) {}

size_t SearchParts::size() const {
  return kCall.size() + std::to_string(number_ + 1).size() + kAfterNumber.size() + pages_.size() +
         kAfterPages.size() + suppliers_.size() + kAfterSuppliers.size() + entries_.size() +
         kEnd.size();
}

void SearchParts::add(const SearchItem& item) {
  std::string supplier_key(item.supplier);
  supplier_key += '\0';
  supplier_key += item.supplier_name;
  // Tried in the part being made; in a new one when it would go past the bound there.
  for (;;) {
    if (!status_.is_ok()) return;
    const auto page = page_at_.find(item.page);
    const auto supplier = supplier_at_.find(supplier_key);
    std::string new_page, new_supplier;
    const size_t page_number = page != page_at_.end() ? page->second : page_at_.size();
    if (page == page_at_.end()) new_page = (page_at_.empty() ? "" : ",") + js_string(item.page);
    const size_t supplier_number =
        supplier != supplier_at_.end() ? supplier->second : supplier_at_.size();
    if (supplier == supplier_at_.end()) {
      new_supplier = (supplier_at_.empty() ? "[" : ",[") + js_string(item.supplier) + "," +
                     js_string(item.supplier_name) + "]";
    }
    std::string entry = items_ == 0 ? "[" : ",\n[";
    entry += std::to_string(page_number) + "," + std::to_string(supplier_number);
    for (std::string_view text :
         {item.anchor, item.code, item.description, item.reference, item.file}) {
      entry += ",";
      entry += js_string(text);
    }
    entry += "]";
    if (items_ > 0 && size() + new_page.size() + new_supplier.size() + entry.size() > bound_) {
      flush();
      continue;
    }
    if (page == page_at_.end()) page_at_.emplace(item.page, page_number);
    if (supplier == supplier_at_.end()) supplier_at_.emplace(supplier_key, supplier_number);
    pages_ += new_page;
    suppliers_ += new_supplier;
    entries_ += entry;
    ++items_;
    return;
  }
}

void SearchParts::finish() { flush(); }

void SearchParts::flush() {
  if (!status_.is_ok() || items_ == 0) return;
  std::string script;
  script.reserve(size());
  script += kCall;
  script += std::to_string(number_ + 1);
  script += kAfterNumber;
  script += pages_;
  script += kAfterPages;
  script += suppliers_;
  script += kAfterSuppliers;
  script += entries_;
  script += kEnd;
  status_ = write_(++number_, script);
  pages_.clear();
  suppliers_.clear();
  entries_.clear();
  page_at_.clear();
  supplier_at_.clear();
  items_ = 0;
}

// The box is the filter's too (its id), so that the supplier rows narrow as they did; its
// script shows it, so that without script the words alone stand in its place.
std::string search_box(size_t parts) {
  return "<input type=\"search\" id=\"filter\" placeholder=\"Search by code, description, "
         "reference or file name\" aria-label=\"Search the catalogue\" data-parts=\"" +
         std::to_string(parts) +
         "\" hidden>\n<noscript><p class=\"muted\">Searching the catalogue needs script, which "
         "this browser has turned off. The suppliers below are plain links.</p></noscript>\n";
}

// The parts are added one after another while a search needs them and kept once loaded, so a
// new search reads again only what it had not; it stops at a screenful of hits, with a button
// to go on, and a part that comes in after that waits for the button too. Hits are made of
// elements and text alone: nothing of the data is read as markup. What is loaded is gone
// through a few thousand entries at a time, so that the page answers while a long search goes
// on. The hits' style comes with the script that makes them, into the page's head.
const char kSearchScript[] = R"js(<script>
(function(){var box=document.getElementById('filter');
if(!box||!box.hasAttribute('data-parts'))return;box.hidden=false;
var parts=Number(box.getAttribute('data-parts'))||0,screen=50,data=[],asked=[],failed=0;
var css=document.createElement('style');css.textContent='#search{margin:.2em 0 1em}'+
'#search p{margin:.3em 0}#hits{list-style:none;margin:0;padding:0;max-width:60em}'+
'#hits li{border:1px solid #ccc;padding:3px 6px;margin-bottom:4px}#hits li>*{margin-right:.6em}'+
'#hits .sup,#hits .name{color:#555;font-size:12px}';document.head.appendChild(css);
var words=[],part=1,at=0,found=0,want=screen,timer=0;
var out=document.createElement('div'),said=document.createElement('p'),
list=document.createElement('ol'),more=document.createElement('button');
out.id='search';out.hidden=true;said.id='found';said.setAttribute('aria-live','polite');
list.id='hits';more.type='button';more.textContent='Show more';more.hidden=true;
out.appendChild(said);out.appendChild(list);out.appendChild(more);
box.parentNode.insertBefore(out,box.nextSibling);
window.vxSearchPart=function(n,pages,suppliers,items){
if(n>=1&&n<=parts&&!data[n])data[n]={p:pages,s:suppliers,i:items};};
function load(n){if(asked[n])return;asked[n]=true;var s=document.createElement('script');
var done=function(){s.remove();if(!data[n]){data[n]={p:[],s:[],i:[]};failed++;}go();};
s.onload=done;s.onerror=done;s.src='search/'+n+'.js';document.head.appendChild(s);}
function matches(e){var t=(e[3]+'\n'+e[4]+'\n'+e[5]+'\n'+e[6]).toLowerCase();
for(var k=0;k<words.length;k++)if(t.indexOf(words[k])<0)return false;return true;}
function text(li,kind,words){if(!words)return;var s=document.createElement('span');
s.className=kind;s.textContent=words;li.appendChild(document.createTextNode(' '));
li.appendChild(s);}
function show(d,e){var li=document.createElement('li'),a=document.createElement('a');
a.className='code';a.href=d.p[e[0]]+'#'+e[2];a.textContent=e[3]||'(no code)';li.appendChild(a);
text(li,'desc',e[4]);text(li,'ref',e[5]);var s=d.s[e[1]];
if(s&&(s[0]||s[1]))text(li,'sup','supplier '+s[0]+(s[1]?' '+s[1]:''));text(li,'name',e[6]);
list.appendChild(li);}
function say(state){var n=found+(found===1?' item':' items');more.hidden=state!=='stopped';
if(state==='going')said.textContent=n+' found so far, still searching\u2026';
else if(state==='stopped')said.textContent=n+' found; there may be more.';
else if(!found)said.textContent='No matches in the catalogue.';
else said.textContent=n+' found.';
if(state==='done'&&failed)
said.textContent+=' '+failed+' of the search\u2019s files could not be read.';}
function go(){if(!words.length||found>=want)return;var scan=5000;
for(;part<=parts;part++,at=0){var d=data[part];if(!d){load(part);say('going');return;}
while(at<d.i.length){if(!--scan){say('going');
if(!timer)timer=setTimeout(function(){timer=0;go();},0);return;}var e=d.i[at++];
if(matches(e)){found++;show(d,e);if(found>=want){say(part===parts&&at===d.i.length?'done':'stopped');return;}}}}
say('done');}
box.addEventListener('input',function(){var q=box.value.trim().toLowerCase();
var w=q?q.split(/\s+/):[];if(w.join(' ')===words.join(' '))return;
words=w;part=1;at=0;found=0;want=screen;list.textContent='';out.hidden=!words.length;go();});
more.addEventListener('click',function(){want+=screen;go();});})();
</script>
)js";

}  // namespace vx::pictures
