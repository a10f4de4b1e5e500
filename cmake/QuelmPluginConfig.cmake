# find_package(QuelmPlugin): building an effects plug-in outside the engine's
# source tree, against the headers `cmake --install` put under
# <prefix>/include/quelm. Gives
#   Quelm::plugin                  the headers (an interface target)
#   quelm_add_effects_plugin(TARGET SOURCES...)
#                                  effects.so from those sources: only
#                                  queryEffects exported, nothing of the
#                                  engine linked in, any call into it by name
#                                  refused at link time.
get_filename_component(_quelmPrefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(QUELM_PLUGIN_INCLUDE_DIR "${_quelmPrefix}/include/quelm")
if(NOT EXISTS "${QUELM_PLUGIN_INCLUDE_DIR}/core/interfaces.h")
  set(QuelmPlugin_FOUND FALSE)
  set(QuelmPlugin_NOT_FOUND_MESSAGE "no core/interfaces.h under ${QUELM_PLUGIN_INCLUDE_DIR}")
  return()
endif()

if(NOT TARGET Quelm::plugin)
  add_library(Quelm::plugin INTERFACE IMPORTED)
  set_target_properties(Quelm::plugin PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${QUELM_PLUGIN_INCLUDE_DIR}"
    INTERFACE_COMPILE_FEATURES cxx_std_11)
endif()

function(quelm_add_effects_plugin target)
  add_library(${target} MODULE ${ARGN})
  target_link_libraries(${target} PRIVATE Quelm::plugin)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME effects
    PREFIX ""
    SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()
