# Runs at the end of the installation (install(SCRIPT)): writes the list of
# the files installed into the prefix, each relative to the prefix, so that
# the uninstaller removes exactly those. BREVLO_MANIFEST_FILE is the
# manifest's own path relative to the prefix.

# The prefix may be given relative to the folder the installation runs in;
# the recorded files carry it made absolute, with or without DESTDIR.
set(_prefix "${CMAKE_INSTALL_PREFIX}")
cmake_path(ABSOLUTE_PATH _prefix NORMALIZE)
string(REGEX REPLACE "/+$" "" _prefix "${_prefix}")
set(_root "$ENV{DESTDIR}${_prefix}")
cmake_path(NORMAL_PATH _root)
string(REGEX REPLACE "/+$" "" _root "${_root}")

set(_entries "${BREVLO_MANIFEST_FILE}")
foreach(_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  set(_norm "${_file}")
  cmake_path(ABSOLUTE_PATH _norm NORMALIZE)
  set(_rel "")
  foreach(_base IN ITEMS "${_root}" "${_prefix}")
    string(LENGTH "${_base}/" _len)
    string(SUBSTRING "${_norm}" 0 ${_len} _head)
    if(_head STREQUAL "${_base}/")
      string(SUBSTRING "${_norm}" ${_len} -1 _rel)
      break()
    endif()
  endforeach()
  if(_rel STREQUAL "" OR _rel MATCHES "(^|/)\\.\\.?(/|$)" OR _rel MATCHES "\n")
    message(FATAL_ERROR "Installed file ${_file} does not lie inside the installation folder ${_prefix}")
  endif()
  list(APPEND _entries "${_rel}")
endforeach()
list(REMOVE_DUPLICATES _entries)
list(SORT _entries)

list(LENGTH _entries _count)
if(_count LESS 2)
  message(FATAL_ERROR "No installed files were recorded for the manifest")
endif()

set(_text "# Files of the Brevlo installation, relative to its folder; removed by the uninstaller.\n")
foreach(_rel IN LISTS _entries)
  string(APPEND _text "${_rel}\n")
endforeach()
message(STATUS "Installing: ${_root}/${BREVLO_MANIFEST_FILE}")
file(WRITE "${_root}/${BREVLO_MANIFEST_FILE}" "${_text}")
