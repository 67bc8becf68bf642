#include "pictures/gallery/view.h"

#include "report/html.h"

namespace vx::pictures {

using report::append_html;

namespace {

// A URL as the text of a CSS string: every byte but those a URL of ours is spelled with as a CSS
// escape, so that no quote, backslash or line end can close the string.
std::string css_string(std::string_view url) {
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr std::string_view kKept = "-._~/%:";
  std::string out;
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
        (byte >= 'A' && byte <= 'Z') || kKept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += {'\\', kHex[byte >> 4], kHex[byte & 15], ' '};
    }
  }
  return out;
}

}  // namespace

std::string size_words(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  // One decimal, rounded down: a file just short of a unit never reads as that unit.
  const auto tenths = [&](unsigned shift) {
    const uint64_t part = bytes & ((uint64_t{1} << shift) - 1);
    return std::to_string(bytes >> shift) + "." + std::to_string((part * 10) >> shift);
  };
  if (bytes < (uint64_t{1} << 20)) return tenths(10) + " KiB";
  if (bytes < (uint64_t{1} << 30)) return tenths(20) + " MiB";
  return tenths(30) + " GiB";
}

void PictureViews::add(const PictureView& view) {
  if (!last_.empty()) html_ += "<a class=\"next\" href=\"#" + view.id + "\">next</a></nav></div>\n";
  const Thumbnail& t = *view.thumbnail;
  html_ += "<div class=\"view\" id=\"" + view.id + "\"><figure>";
  // A picture too large for a thumbnail is shown here all the same.
  const bool picture = t.shown || !t.judged;
  if (picture) {
    // The original as the background of a block that the style sheet gives it only while the view
    // is open: not fetched before, script or none (a lazy <img> loads at once without script).
    html_ += "<div class=\"full\" role=\"img\" aria-label=\"";
    append_html(html_, view.description.empty() ? view.name : view.description);
    html_ += "\" style=\"";
    append_html(html_, "--picture:url('" + css_string(view.url) + "')");
    html_ += "\"></div>";
  } else {
    html_ += "<p class=\"bad\"><b>cannot be shown</b><br>";
    append_html(html_, t.why);
    html_ += "</p>";
  }
  html_ += "<figcaption>";
  if (!view.code.empty() || !view.description.empty() || !view.reference.empty()) {
    html_ += "<span><b>";
    append_html(html_, view.code);
    html_ += "</b> ";
    append_html(html_, view.description);
    html_ += " <i>";
    append_html(html_, view.reference);
    html_ += "</i></span> ";
  }
  html_ += "<span>";
  append_html(html_, view.name);
  if (t.size) html_ += " (" + size_words(*t.size) + ")";
  html_ += "</span>";
  if (!view.note.empty()) {
    html_ += " <span>";
    append_html(html_, view.note);
    html_ += "</span>";
  }
  // For whoever wants the file that cannot be shown all the same.
  if (!picture) {
    html_ += " <a class=\"file\" href=\"";
    append_html(html_, view.url);
    html_ += "\">the file itself</a>";
  }
  html_ += "</figcaption></figure><nav>";
  if (!last_.empty()) html_ += "<a class=\"prev\" href=\"#" + last_ + "\">previous</a>";
  html_ += "<a class=\"back\" href=\"#" + view.back + "\">back</a>";
  last_ = view.id;
}

void PictureViews::end_page(std::string& out) {
  if (last_.empty()) return;
  out += "<div class=\"views\">\n" + html_ + "</nav></div>\n</div>\n";
  html_.clear();
  last_.clear();
}

// The view open is the page's target; a key follows the link of its own in that view.
const char kViewScript[] =
    "<script>\n"
    "document.addEventListener('keydown',function(e){if(e.altKey||e.ctrlKey||e.metaKey)return;\n"
    "var v=document.querySelector('.view:target');if(!v)return;\n"
    "var c=e.key==='ArrowLeft'?'prev':e.key==='ArrowRight'?'next':e.key==='Escape'?'back':'';\n"
    "var a=c&&v.querySelector('nav a.'+c);if(!a)return;\n"
    "e.preventDefault();location.hash=a.getAttribute('href');});\n"
    "</script>\n";

}  // namespace vx::pictures
