# A library of the program, from the folder that calls this; without SOURCES, one that only
# gathers others. With QUORVANT_SANITIZED_TESTS a copy of it, <name>_sanitized, is built from
# the same sources with the sanitizers and links the sanitized copies of its libraries: the
# test classes run against those.
#
# MOC: the library has classes with Q_OBJECT, for moc to see.
#
#   quorvant_library(name [MOC] [SOURCES file...] [PUBLIC library...] [PRIVATE library...])
set(QUORVANT_LIBRARIES common table harvest dedupe export run core gui)
function(quorvant_library name)
  cmake_parse_arguments(L "MOC" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  set(copies "")
  if(QUORVANT_SANITIZED_TESTS)
    set(copies _sanitized)
  endif()
  foreach(suffix "" ${copies})
    set(public ${L_PUBLIC})
    if(suffix)
      list(JOIN QUORVANT_LIBRARIES "|" ours)
      list(TRANSFORM public REPLACE "^quorvant_(${ours})$" "\\0${suffix}")
    endif()
    if(NOT L_SOURCES)
      add_library(${name}${suffix} INTERFACE)
      target_link_libraries(${name}${suffix} INTERFACE ${public})
      continue()
    endif()
    add_library(${name}${suffix} STATIC ${L_SOURCES})
    set_target_properties(${name}${suffix} PROPERTIES AUTOMOC ${L_MOC})
    target_link_libraries(${name}${suffix} PUBLIC ${public} PRIVATE ${L_PRIVATE} quorvant_build_flags)
    if(suffix)
      # Built for the tests alone, so in one unit per library: the headers are read once. In
      # such a unit GCC takes every file but the first for a header, and warns of types from
      # their anonymous namespaces that no other unit can see anyway.
      set_target_properties(${name}${suffix} PROPERTIES UNITY_BUILD ON)
      target_compile_options(${name}${suffix} PRIVATE -Wno-subobject-linkage)
      target_link_libraries(${name}${suffix} PRIVATE quorvant_sanitizers)
    endif()
  endforeach()
endfunction()
