# `cmake --install BUILD --prefix PREFIX`: what an effects plug-in written
# outside this tree compiles against, and nothing else. The headers keep
# their folders under PREFIX/include/quelm, so a plug-in includes them as
# the engine does ("core/interfaces.h"); find_package(QuelmPlugin) finds
# them through PREFIX/lib/cmake/QuelmPlugin.
#
# The set: the interfaces record and its tables, the effect record, and the
# records that cross the tables (pictures, quads, scenes, clips, designs),
# with the 32-bit system pointer they are built from.
set(QUELM_PLUGIN_HEADERS
  core/interfaces.h
  effects/effects.h
  render/render_types.h
  platform/sysptr.h
  platform/platform.h
  scene3d/q9x.h
  media/dv.h
  anim2d/dzn.h)
foreach(header ${QUELM_PLUGIN_HEADERS})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/src/${header} DESTINATION include/quelm/${folder})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/cmake/QuelmPluginConfig.cmake DESTINATION lib/cmake/QuelmPlugin)
