# A program of the Windows build: its version record, and with ICON and
# MANIFEST also those (a windowed program then); after linking, the check
# that it imports system DLLs only (and is windowed, with its resources).
#   kv_windows_program(target DESCRIPTION text [ICON file.ico MANIFEST file.manifest])
function(kv_windows_program target)
  cmake_parse_arguments(KV "" "DESCRIPTION;ICON;MANIFEST" "" ${ARGN})
  set(gen ${CMAKE_BINARY_DIR}/generated)
  set(KV_NAME ${target})
  set(KV_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(KV_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(KV_RC_EXTRA "")
  set(check -DEXE=$<TARGET_FILE:${target}> -DOBJDUMP=${CMAKE_OBJDUMP})
  set(what "system DLLs only")
  if(KV_ICON)
    configure_file(${KV_MANIFEST} ${gen}/${target}.manifest @ONLY)
    set(KV_RC_EXTRA "1 ICON \"${KV_ICON}\"\n1 24 \"${gen}/${target}.manifest\"\n")
    set_source_files_properties(${gen}/${target}.rc PROPERTIES OBJECT_DEPENDS "${KV_ICON};${gen}/${target}.manifest")
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    list(APPEND check -DGUI=ON -DRESOURCES=ON)
    string(APPEND what ", windowed, icon, manifest and version record")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${gen}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${gen}/${target}.rc)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} ${check} -P ${CMAKE_SOURCE_DIR}/cmake/check-windows-exe.cmake
    COMMENT "Checking ${target}.exe: ${what}")
endfunction()
