# The engine and model targets never reach Qt or the window layer. What they
# link is checked here, when the build is configured; what their sources
# include is checked by the test build.Layering (scripts/check-layering.sh),
# which also holds every folder's sources to the floors it names.
# The test build.SourceLists (scripts/check-source-lists.sh) finds files that
# no CMakeLists.txt lists.

set(OSTREL_MODEL_TARGETS ostrel_platform ostrel_core ostrel_services ostrel_engine ostrel_transfer ostrel_localdisk ostrel_sftp ostrel_webdav ostrel_s3 ostrel_tools)

# Every target this one links, directly or through other targets of ours.
function(ostrel_linked_libraries target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(imported ${current} IMPORTED)
    if(imported)
      continue()
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links ${current} ${property})
      if(links)
        foreach(link ${links})
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
          list(APPEND pending ${link})
          list(APPEND found ${link})
        endforeach()
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

foreach(target ${OSTREL_MODEL_TARGETS})
  ostrel_linked_libraries(${target} links)
  foreach(link ${links})
    if(link MATCHES "^Qt[0-9]*::" OR (link MATCHES "^ostrel_" AND NOT link IN_LIST OSTREL_MODEL_TARGETS))
      message(FATAL_ERROR "${target} links ${link}: engine and model targets link neither Qt nor the window layer")
    endif()
  endforeach()
endforeach()

# The window folders sit below app/, the program's top: none of their targets
# links one of app/'s.
set(OSTREL_APP_TARGETS ostrel_app ostrel_clientpool ostrel_wnd ostrel)
set(OSTREL_WINDOW_FOLDERS seams transcript window browser queue queue/ui addressbook controls controls/progress services/ui tools)

# The sources of a target as absolute paths, generated files left out.
function(ostrel_target_sources target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(paths "")
  foreach(source ${sources})
    if(source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" generated)
    if(NOT generated)
      list(APPEND paths ${path})
    endif()
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# Every library and executable defined under a folder.
function(ostrel_targets_under folder out)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder ${subfolders})
    ostrel_targets_under(${subfolder} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

if(OSTREL_BUILD_TESTS)
  set(model_sources "")
  foreach(target ${OSTREL_MODEL_TARGETS})
    ostrel_target_sources(${target} paths)
    list(APPEND model_sources ${paths})
  endforeach()
  list(JOIN model_sources "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/layering/model-sources.txt "${text}\n")
  add_test(NAME build.Layering.ModelSourcesIncludeNoQtNorWindowHeaders
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-layering.sh ${CMAKE_BINARY_DIR}/layering/model-sources.txt)

  if(OSTREL_BUILD_APP)
    set(window_sources "")
    foreach(folder ${OSTREL_WINDOW_FOLDERS})
      ostrel_targets_under(${CMAKE_SOURCE_DIR}/${folder} window_targets)
      foreach(target ${window_targets})
        ostrel_linked_libraries(${target} links)
        foreach(link ${links})
          if(link IN_LIST OSTREL_APP_TARGETS)
            message(FATAL_ERROR "${target} links ${link}: the window folders never link the program's top, app/")
          endif()
        endforeach()
        ostrel_target_sources(${target} paths)
        list(APPEND window_sources ${paths})
      endforeach()
    endforeach()
    list(JOIN window_sources "\n" text)
    file(WRITE ${CMAKE_BINARY_DIR}/layering/window-sources.txt "${text}\n")
    add_test(NAME build.Layering.WindowFoldersIncludeNothingOfApp
             COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-window-layering.sh ${CMAKE_BINARY_DIR}/layering/window-sources.txt)
  endif()

  ostrel_targets_under(${CMAKE_SOURCE_DIR} targets)
  set(listed "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "LIBRARY|EXECUTABLE")
      ostrel_target_sources(${target} paths)
      list(APPEND listed ${paths})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES listed)
  list(JOIN listed "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/layering/listed-sources.txt "${text}\n")
  # Every folder's sources against the floors of check-layering.sh.
  add_test(NAME build.Layering.NoSourceIncludesAFloorAboveItsOwn
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-layering.sh ${CMAKE_BINARY_DIR}/layering/listed-sources.txt)
  add_test(NAME build.SourceLists.EveryFileBesideAListedOneIsListed
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-source-lists.sh ${CMAKE_BINARY_DIR}/layering/listed-sources.txt)
  add_test(NAME build.SourceLists.TheCheckTellsAFindingFromAWrongCall
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/check-source-lists-test.sh
                   ${CMAKE_SOURCE_DIR}/scripts/check-source-lists.sh)
endif()
