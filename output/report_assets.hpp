// The files the build embeds for the HTML report (the source is generated from them): the page's own
// script and style sheet, and the 3D viewer library with its licence text.
#pragma once

#include <string_view>

namespace vorn {

std::string_view reportPageScript();
std::string_view reportPageStyle();

// Empty when the build could not fetch the library; the page is then not written.
std::string_view viewerLibraryScript();
std::string_view viewerLibraryLicence();

}  // namespace vorn
