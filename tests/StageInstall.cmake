# Installs the build into an emptied stage folder (cmake -P, with BUILD_DIR
# and STAGE set).
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${STAGE}" RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "Installing into ${STAGE} failed")
endif()
