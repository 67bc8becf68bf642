/*
 * Holds the fixed HTML, CSS and script that a gallery page is joined from. A page's title goes
 * between kPageHead, which ends inside the open title element, and kPageStyle, which closes it and
 * opens the body, so these two must keep that order. The style sheet and the filter script depend
 * on each other: the script hides entries by their hidden attribute, and the sheet's important
 * rule for that attribute keeps display settings such as the flex of the misses list from showing
 * them again. On narrow screens the heading rows vanish, so count cells print their data-l label
 * instead.
 */
#include "pictures/gallery/style.h"

namespace vx::pictures {

// The tables' texts come decoded into UTF-8, and names are made valid UTF-8 as they are escaped.
const char kPageHead[] =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
// Narrow screens (a phone's 400 px) get the tables as stacked blocks and the cards two abreast:
// nothing is wider than the screen.
const char kPageStyle[] =
    "</title>\n<style>\n"
    "*{box-sizing:border-box}\n"
    "body{font:14px/1.4 sans-serif;margin:0;padding:8px 16px;color:#222;overflow-wrap:anywhere}\n"
    "h1{font-size:1.4em;margin:.3em 0}h1 small{font-size:.65em;color:#555;font-weight:normal}\n"
    "th .desc{font-weight:normal}\n"
    "h2{font-size:1.15em;margin:1.2em 0 .4em}\n"
    "nav a,.pager>*{margin-right:1em}.pager{margin:.6em 0}\n"
    "table{border-collapse:collapse;max-width:100%}\n"
    "td,th{border:1px solid #ccc;padding:2px 6px;text-align:left;vertical-align:top}\n"
    "td.n{text-align:right}\n"
    ".grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(150px,1fr));gap:8px}\n"
    ".grid.wide{grid-template-columns:repeat(auto-fill,minmax(min(100%,330px),1fr))}\n"
    ".card{margin:0;border:1px solid #ccc;padding:4px;min-width:0}\n"
    ".pic{display:block}\n"
    ".pic img{display:block;width:100%;aspect-ratio:1;object-fit:contain;background:#f4f4f4}\n"
    ".pic.bad{aspect-ratio:1;display:flex;flex-direction:column;justify-content:center;"
    "text-align:center;padding:6px;background:#fbeaea;color:#900;text-decoration:none}\n"
    ".pic.bad small{color:#555}\n"
    // A picture's view (view.h): hidden until it is the target, then over the whole screen, the
    // picture scaled to fit beside its caption and links.
    ".view{display:none}\n"
    ".view:target{display:flex;flex-direction:column;position:fixed;inset:0;z-index:9;"
    "padding:8px;background:#111;color:#eee;overflow:auto}\n"
    ".view figure{flex:1 1 auto;min-height:0;margin:0;display:flex;flex-direction:column;"
    "align-items:center;justify-content:center}\n"
    ".view:target .full{flex:1 1 auto;align-self:stretch;min-height:8em;"
    "background:var(--picture) center/contain no-repeat}\n"
    ".view figcaption{margin-top:6px;text-align:center;max-width:100%}\n"
    ".view .bad{color:#f99;text-align:center}.view a{color:#9cf}\n"
    ".view nav{display:flex;justify-content:center;gap:1.5em;padding:6px 0}"
    ".view nav a{margin:0}\n"
    ".card figcaption,.card p{font-size:12px;margin:4px 0 0}\n"
    ".card figcaption>*{display:block}\n"
    ".misses{list-style:none;margin:0;padding:0}\n"
    ".misses li{display:flex;gap:8px;margin-top:6px;font-size:12px}\n"
    ".misses .pic{flex:0 0 96px}.misses li>div{min-width:0}\n"
    ".note{color:#8a4b00}.deleted{color:#a00;font-weight:normal}.none{color:#555}\n"
    ".muted{color:#555}small{color:#555}\n"
    ".answer{font-size:1.1em}.todo{color:#8a4b00}.tech{color:#555;font-size:11px}\n"
    "td.tech{white-space:nowrap}\n"
    "details.legend{margin:.4em 0;font-size:12px}details.legend dl{margin:.3em 0}\n"
    "details.legend dt{display:inline;font-weight:bold}"
    "details.legend dd{display:inline;margin:0 1em 0 .3em}\n"
    "#filter{width:100%;max-width:26em;font:inherit;padding:4px;margin:.4em 0}\n"
    "[hidden]{display:none!important}\n"
    "footer{margin-top:2em;color:#555;font-size:12px}\n"
    "@media (max-width:640px){\n"
    "body{padding:6px 8px}\n"
    "table.rows,table.rows tbody,table.rows tr,table.rows td,table.rows th,table.counts,"
    "table.counts tbody,table.counts tr,table.counts th{display:block;border:0}\n"
    "table.rows tr,table.counts tr{border:1px solid #ccc;margin-bottom:6px;padding:2px 4px}\n"
    "tr.head{display:none!important}\n"
    "table.counts td{display:inline-block;border:0;padding:0 10px 0 0}\n"
    "table.counts td:empty{display:none}\n"
    "table.counts td.n::after{content:\" \" attr(data-l)}\n"
    "}\n"
    "</style>\n</head>\n<body>\n";
// The filter box is shown by the script that makes it work: without script, no dead box.
const char kFilterBox[] =
    "<input type=\"search\" id=\"filter\" placeholder=\"Filter by code, description or "
    "reference\" aria-label=\"Filter\" hidden>\n";
// The entries are gathered once, when the script runs, so it must stand after every element with
// data-f. Without a box it does nothing. At each input an entry's code, desc, ref and name texts
// are joined by spaces in document order, and the entry stays if the whole query, trimmed and in
// lower case, occurs in them. With code "AB12" before description "Brake disc" the text is " ab12
// brake disc": "12 brake" finds it, "disc ab12" does not, as the words are not looked for one by
// one. An empty query shows all entries again.
const char kFilterScript[] =
    "<script>\n"
    "(function(){var f=document.getElementById('filter');if(!f)return;f.hidden=false;\n"
    "var all=document.querySelectorAll('[data-f]');\n"
    "f.addEventListener('input',function(){var q=f.value.trim().toLowerCase();\n"
    "for(var i=0;i<all.length;i++){var t='',p=all[i].querySelectorAll('.code,.desc,.ref,.name');\n"
    "for(var j=0;j<p.length;j++)t+=' '+p[j].textContent;\n"
    "all[i].hidden=q!==''&&t.toLowerCase().indexOf(q)<0;}});})();\n"
    "</script>\n";

}  // namespace vx::pictures
