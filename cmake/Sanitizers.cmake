# ondix_add_sanitizer_defaults(): in the AddressSanitizer + UBSan build (ONDIX_ASAN), every program
# of the tree carries that build's options (cmake/sanitizer_defaults.cpp): no leak checks (the toolkit
# and the libraries keep what they allocate until the process ends), undefined behaviour ends the
# process with its stack (built with -fno-sanitize-recover), and the reports proven to be a
# library's (tests/support/ubsan_suppressions.txt) suppressed, each with its reason. They hold
# wherever the program is started from, also through the elevation helper, which hands none of its
# caller's environment through.
# Called once, at the end of the top-level CMakeLists.txt, when every target is known.
function(ondix_collect_executables dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    ondix_collect_executables(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(ondix_add_sanitizer_defaults)
  if(NOT ONDIX_ASAN)
    return()
  endif()
  add_library(ondix_sanitizer_defaults OBJECT ${PROJECT_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
  target_compile_definitions(ondix_sanitizer_defaults PRIVATE
    ONDIX_UBSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/support/ubsan_suppressions.txt")
  ondix_collect_executables(${PROJECT_SOURCE_DIR} programs)
  foreach(program ${programs})
    target_link_libraries(${program} PRIVATE ondix_sanitizer_defaults)
  endforeach()
endfunction()
