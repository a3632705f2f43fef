# The layers of the program and what each may include.
#
# Every include names its folder from the top ("kit/link/com.h"), and no
# target gets the source tree as an include directory. Each layer instead
# gets a view of it in the build tree: a directory holding links to the
# folders it may use, and nothing else. An include of anything outside them
# is a missing file, so a wrong include fails to build. Every header is also
# compiled on its own against its layer's view, so that headers are held to
# the same rule as the sources.

set(QUIP_VIEWS_DIR ${CMAKE_BINARY_DIR}/views)

# quip_include_view(NAME FOLDER...): the view NAME, the given folders of the
# source tree and nothing more.
function(quip_include_view name)
  set(root ${QUIP_VIEWS_DIR}/${name})
  # A folder taken out of a view must not linger there (the links are
  # removed, never what they point to).
  file(REMOVE_RECURSE ${root})
  foreach(folder ${ARGN})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
endfunction()

# Bottom to top. platform/ stands in for DOS and the PC; common/ is the
# QUIPWALL.CFG format the door and quipsetup share.
quip_include_view(platform platform)
quip_include_view(common common)
quip_include_view(link platform kit/link)
quip_include_view(output platform kit/link kit/output)
quip_include_view(session platform kit/link kit/output kit/session)
quip_include_view(door platform common kit/link kit/output kit/session door)
quip_include_view(setup platform common setup)
quip_include_view(tools common tools)

# Builds every layer and every header against its view.
add_custom_target(layer_check)

# quip_layer(TARGET VIEW): TARGET may include what VIEW holds, nothing else.
function(quip_layer target view)
  target_include_directories(${target} PRIVATE ${QUIP_VIEWS_DIR}/${view})
  add_dependencies(layer_check ${target})
endfunction()

# quip_check_headers(VIEW FOLDER...): every header of the folders compiled
# alone against VIEW (the object library header_check_VIEW).
function(quip_check_headers view)
  set(checks)
  foreach(folder ${ARGN})
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    foreach(header ${headers})
      string(MAKE_C_IDENTIFIER ${header} stem)
      set(check ${CMAKE_BINARY_DIR}/header_checks/${view}/${stem}.cpp)
      file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${header}\"\n")
      list(APPEND checks ${check})
    endforeach()
  endforeach()
  add_library(header_check_${view} OBJECT ${checks})
  quip_layer(header_check_${view} ${view})
endfunction()
