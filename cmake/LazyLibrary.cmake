# ostrel_lazy_library(TARGET DEFINE IMPORTED): a library that TARGET opens on
# first use (platform/LazyLibrary.h) instead of linking it. TARGET gets the
# library's headers and its file name (soname) as the definition DEFINE, and
# the files named in the remaining arguments are built with hidden visibility,
# so the functions they define for the library never leave the program.
function(ostrel_lazy_library target define imported)
  get_target_property(location ${imported} LOCATION)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${location}" OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  string(REGEX MATCH "SONAME +([^ \n]+)" _ "${headers}")
  set(soname "${CMAKE_MATCH_1}")
  if(failed OR NOT soname)
    message(FATAL_ERROR "no soname in ${location}")
  endif()
  target_compile_definitions(${target} PRIVATE ${define}="${soname}")
  get_target_property(headers ${imported} INTERFACE_INCLUDE_DIRECTORIES)
  if(headers)
    target_include_directories(${target} PUBLIC ${headers})
  endif()
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -fvisibility=hidden)
endfunction()
