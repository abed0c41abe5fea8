# vorn_npm_install(DIRECTORY SOURCE_DIR RESULT_VAR): installs the packages that SOURCE_DIR's
# package.json and package-lock.json pin into DIRECTORY (under the build tree) with `npm ci`, at
# configure time and again only when the lock file changes. RESULT_VAR becomes TRUE when the
# packages are there. Without npm, or when npm fails (no network), it is FALSE and the build goes on.
function(vorn_npm_install directory source_dir result_var)
  set(${result_var} FALSE PARENT_SCOPE)
  find_program(VORN_NPM npm)
  if(NOT VORN_NPM)
    message(STATUS "npm not found: the packages of ${source_dir} are not installed")
    return()
  endif()
  file(SHA256 ${source_dir}/package-lock.json lock_hash)
  set(stamp ${directory}/installed-lock.sha256)
  if(EXISTS ${stamp})
    file(READ ${stamp} installed_hash)
    if(installed_hash STREQUAL lock_hash)
      set(${result_var} TRUE PARENT_SCOPE)
      return()
    endif()
  endif()
  file(MAKE_DIRECTORY ${directory})
  file(COPY ${source_dir}/package.json ${source_dir}/package-lock.json DESTINATION ${directory})
  message(STATUS "npm ci in ${directory}")
  execute_process(COMMAND ${VORN_NPM} ci --ignore-scripts --no-audit --no-fund --omit=dev
                  WORKING_DIRECTORY ${directory} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors
                  TIMEOUT 600)
  if(NOT status EQUAL 0)
    message(WARNING "npm ci failed in ${directory} (${status}); going on without its packages:\n${errors}")
    return()
  endif()
  file(WRITE ${stamp} ${lock_hash})
  set(${result_var} TRUE PARENT_SCOPE)
endfunction()
