/*
 * Supplies the two pieces of a page's filter: the hidden block that holds its place and the script
 * that fills it with controls. The script looks both the block and the data-f entries up as it
 * runs, so it has to come after them in the page; if it finds no block or no entry it stops and
 * the block stays hidden. At load it turns each entry into lower-case text, a needs-work flag and
 * the index of its section, or -1 outside one. Each input or change event then recomputes
 * everything from these records, entries first, because a section stays visible only if an entry
 * in it did.
 */
#include "pictures/gallery/filter.h"

namespace vx::pictures {

// The id and data-paged are what the script looks for, so a change to either must be made in both
// places. Only the presence of data-paged counts: with pages 3, a match of 2 among 40 items reads
// "2 of 40 items shown on this page", while with pages 1 or 0 the last three words are left out.
// The script clears hidden as its last step, once the controls and their listeners are in place.
std::string page_filter(size_t pages) {
  return pages > 1 ? "<div class=\"filters\" id=\"filters\" data-paged hidden></div>\n"
                   : "<div class=\"filters\" id=\"filters\" hidden></div>\n";
}

// Every entry's words and kind are read once, at load: a keystroke is then one pass over the
// entries and one over the sections. Table texts reach the page only as textContent.
const char kPageFilterScript[] = R"js(<script>
(function(){
var place=document.getElementById('filters'),all=document.querySelectorAll('[data-f]');
if(!place||!all.length)return;
var here=place.hasAttribute('data-paged')?' on this page':'';
var work={cannot:1,near:1,photo:1,blank:1};
var sections=document.querySelectorAll('section'),at=new Map(),seen=[];
var notes=document.querySelectorAll('[data-unfiltered]');
for(var n=0;n<sections.length;n++)at.set(sections[n],n);
var entries=[],needs=0,pictures=0;
for(var i=0;i<all.length;i++){
var e=all[i],t='',p=e.querySelectorAll('.code,.desc,.ref,.name'),k=e.getAttribute('data-k');
for(var j=0;j<p.length;j++)t+=' '+p[j].textContent;
var s=e.closest('section');
entries.push({e:e,t:t.toLowerCase(),w:work[k]===1,s:s?at.get(s):-1});
needs+=work[k]===1;pictures+=k==='unused';}
var total=entries.length,items=total-pictures;
var noun=pictures===0?(total===1?'item':'items'):items===0?(total===1?'picture':'pictures')
:'items and pictures';
function make(tag,props){var x=document.createElement(tag);for(var p in props)x[p]=props[p];
return x;}
document.head.appendChild(make('style',{textContent:
'.filters{margin:.4em 0}.filters label{display:block;margin:.2em 0}'+
'.filters p{margin:.2em 0}#filter-count{color:#555}#filter-none{font-weight:bold}'}));
var box=make('input',{type:'search',id:'filter',autocomplete:'off'});
place.append(make('label',{htmlFor:'filter',textContent:
'Find'+here+' by code, description, supplier\u2019s reference or file name'}),box);
// The choice only where it leaves some out and keeps some.
var only=null;
if(needs>0&&needs<total){
only=make('input',{type:'checkbox',id:'needs-work'});
var l=make('label',{className:'only'});
l.append(only,' Only what needs work: no picture yet, or one that cannot be shown');
place.append(l);}
var count=make('p',{id:'filter-count',hidden:true});
var none=make('p',{id:'filter-none',className:'none',hidden:true});
count.setAttribute('role','status');
place.append(count,none);
function run(){
var q=box.value.trim(),low=q.toLowerCase(),w=only!==null&&only.checked,on=low!==''||w,shown=0;
for(var n=0;n<sections.length;n++)seen[n]=false;
for(var i=0;i<entries.length;i++){
var x=entries[i],h=on&&((w&&!x.w)||(low!==''&&x.t.indexOf(low)<0));
if(x.e.hidden!==h)x.e.hidden=h;
if(!h){++shown;if(x.s>=0)seen[x.s]=true;}}
for(var n=0;n<sections.length;n++){
var h=on&&!seen[n];if(sections[n].hidden!==h)sections[n].hidden=h;}
for(var n=0;n<notes.length;n++)notes[n].hidden=on;
count.hidden=!on;
count.textContent=on?shown+' of '+total+' '+noun+' shown'+here:'';
none.hidden=!on||shown>0;
none.textContent=none.hidden?'':'Nothing'+(here||' here')+(low===''?' needs work':
(w?' that needs work':'')+' holds \u201c'+q+'\u201d')+'.';}
box.addEventListener('input',run);
if(only)only.addEventListener('change',run);
place.hidden=false;})();
</script>
)js";

}  // namespace vx::pictures
