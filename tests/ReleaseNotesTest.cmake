# The change log's newest entry as the metainfo's release (cmake -P, with
# SOURCE_DIR and WORK set): its date and its text as AppStream markup, with
# XML's special characters escaped and the characters that CMake's lists
# treat specially kept; a newest entry of another version, or a heading of
# another form, stops the build.
include(${SOURCE_DIR}/cmake/ReleaseNotes.cmake)
file(MAKE_DIRECTORY ${WORK})

function(expect_equal what got want)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${what}:\n--- got\n${got}\n--- wanted\n${want}")
  endif()
endfunction()

file(WRITE ${WORK}/CHANGELOG.md [=[
# Changes

## 3.1.4 - 2027-01-02

Fixes; more [fixes].

- Records with <tags> & `code`
  go on here
- **Bold**; done
## 3.1.3 - 2026-12-01

- older
]=])
brevlo_release_notes(${WORK}/CHANGELOG.md 3.1.4 date markup)
expect_equal("the date" "${date}" "2027-01-02")
expect_equal("the markup" "${markup}" [=[
          <p>Fixes; more [fixes].</p>
          <ul>
            <li>Records with &lt;tags&gt; &amp; code go on here</li>
            <li>Bold; done</li>
          </ul>]=])

# The program's real change log names the program's version.
file(STRINGS ${SOURCE_DIR}/CMakeLists.txt _project REGEX "^project\\(Brevlo VERSION ")
string(REGEX MATCH "VERSION ([0-9.]+)" _ "${_project}")
brevlo_release_notes(${SOURCE_DIR}/CHANGELOG.md ${CMAKE_MATCH_1} date markup)

# What must stop the build, each in a child run of its own.
set(_cases
  "3.1.5|## 3.1.4 - 2027-01-02\n\n- x\n|the newest entry is 3.1.4, but the program.s version is 3.1.5"
  "3.1.4|## 3.1.4 (2027-01-02)\n\n- x\n|is not"
  "3.1.4|## 3.1.4 - 2027-01-02\n\n## 3.1.3 - 2026-01-01\n- x\n|says nothing"
  "3.1.4|# Changes\n|has no entry")
foreach(_case IN LISTS _cases)
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _version)
  list(GET _parts 1 _text)
  list(GET _parts 2 _message)
  string(REPLACE "\\n" "\n" _text "${_text}")
  file(WRITE ${WORK}/bad.md "${_text}")
  file(WRITE ${WORK}/bad.cmake "include(${SOURCE_DIR}/cmake/ReleaseNotes.cmake)\nbrevlo_release_notes(${WORK}/bad.md ${_version} d m)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK}/bad.cmake RESULT_VARIABLE _rc ERROR_VARIABLE _err OUTPUT_QUIET)
  # CMake wraps its messages: blanks and line breaks count as one blank.
  string(REGEX REPLACE "[ \n]+" " " _err "${_err}")
  if(_rc EQUAL 0 OR NOT _err MATCHES "${_message}")
    message(FATAL_ERROR "A change log of\n${_text}\nfor ${_version} was not refused with \"${_message}\":\n${_err}")
  endif()
endforeach()
message(STATUS "ok")
