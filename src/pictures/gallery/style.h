// The text every page of the gallery shares: the head up to its title, the style sheet that
// ends the head, and the filter box with the few lines of script that make it work. Plain HTML
// and CSS; the pages work without the script.
#pragma once

namespace vx::pictures {

// "<!DOCTYPE html>" to "<title>": a page's title follows.
extern const char kPageHead[];
// "</title>", the style sheet, "<body>": a page's content follows.
extern const char kPageStyle[];
// The filter box, hidden until the script shows it.
extern const char kFilterBox[];
// The script of the filter box, at the end of every page.
extern const char kFilterScript[];

}  // namespace vx::pictures
