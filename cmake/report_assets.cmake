# The files the HTML report carries inside the program: the page's own script and style sheet from
# the source tree, and the 3D viewer library (the npm package 3dmol, pinned by
# output/viewer_library/package-lock.json) with its licence. When the library cannot be had (no
# npm, no network), the build still succeeds and the program says so when the page is asked for.
include(${CMAKE_CURRENT_LIST_DIR}/npm_install.cmake)

option(VORN_FETCH_VIEWER "Fetch the HTML report's 3D viewer library with npm" ON)
set(VORN_VIEWER_LIBRARY "" CACHE FILEPATH "A 3Dmol-min.js to embed instead of fetching one (its LICENSE two levels up)")

set(viewer_script "-")
set(viewer_licence "-")
if(VORN_VIEWER_LIBRARY)
  set(viewer_script ${VORN_VIEWER_LIBRARY})
  get_filename_component(viewer_package ${VORN_VIEWER_LIBRARY} DIRECTORY)
  get_filename_component(viewer_package ${viewer_package} DIRECTORY)
  set(viewer_licence ${viewer_package}/LICENSE)
elseif(VORN_FETCH_VIEWER)
  vorn_npm_install(${CMAKE_BINARY_DIR}/viewer_library ${CMAKE_SOURCE_DIR}/output/viewer_library viewer_installed)
  if(viewer_installed)
    set(viewer_script ${CMAKE_BINARY_DIR}/viewer_library/node_modules/3dmol/build/3Dmol-min.js)
    set(viewer_licence ${CMAKE_BINARY_DIR}/viewer_library/node_modules/3dmol/LICENSE)
  endif()
endif()
if(NOT viewer_script STREQUAL "-" AND NOT EXISTS ${viewer_script})
  message(WARNING "${viewer_script} is missing; the HTML report is left out of this build")
  set(viewer_script "-")
  set(viewer_licence "-")
endif()
if(viewer_script STREQUAL "-")
  message(STATUS "HTML report: no 3D viewer library, -f html will only warn")
  set(VORN_HAVE_VIEWER_LIBRARY OFF)
else()
  message(STATUS "HTML report: embedding ${viewer_script}")
  set(VORN_HAVE_VIEWER_LIBRARY ON)
endif()

add_executable(vorn_embed_files ${CMAKE_CURRENT_LIST_DIR}/embed_files.cpp)

set(report_assets_dir ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${report_assets_dir})
set(report_assets_source ${report_assets_dir}/report_assets.cpp)
set(report_asset_files ${CMAKE_SOURCE_DIR}/output/html_report.js ${CMAKE_SOURCE_DIR}/output/html_report.css)
if(VORN_HAVE_VIEWER_LIBRARY)
  list(APPEND report_asset_files ${viewer_script})
  # The licence travels with the library: beside the generated source, and inside every page.
  if(EXISTS ${viewer_licence})
    configure_file(${viewer_licence} ${report_assets_dir}/3dmol-LICENSE COPYONLY)
    list(APPEND report_asset_files ${viewer_licence})
  else()
    set(viewer_licence "-")
  endif()
endif()
add_custom_command(
  OUTPUT ${report_assets_source}
  COMMAND vorn_embed_files ${report_assets_source} output/report_assets.hpp
          reportPageScript ${CMAKE_SOURCE_DIR}/output/html_report.js
          reportPageStyle ${CMAKE_SOURCE_DIR}/output/html_report.css
          viewerLibraryScript ${viewer_script}
          viewerLibraryLicence ${viewer_licence}
  DEPENDS vorn_embed_files ${report_asset_files}
  COMMENT "Embedding the HTML report's script, style sheet and 3D viewer library"
  VERBATIM)
