# Helpers shared by every module, tool and test folder.

# quelm_module(NAME SOURCES... [LIBS libs...]): one static engine library.
function(quelm_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES} ${M_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(M_LIBS)
    target_link_libraries(${name} PUBLIC ${M_LIBS})
  endif()
endfunction()

# quelm_test(NAME LABEL label SOURCES... [LIBS libs...] [RUN_SERIAL]): a
# GoogleTest executable whose cases are registered with CTest under the
# module's label. RUN_SERIAL keeps other tests from running beside its cases
# (for tests that play in real time).
function(quelm_test name)
  cmake_parse_arguments(T "RUN_SERIAL" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(serial FALSE)
  if(T_RUN_SERIAL)
    set(serial TRUE)
  endif()
  # The two directories reach the tests as compile definitions; the build
  # directory also in the environment, for the programs tests start.
  # (gtest_discover_tests splits a property value at every ';', so the
  # environment can carry only this one variable.)
  target_compile_definitions(${name} PRIVATE
    QUELM_BUILD_DIR="${PROJECT_BINARY_DIR}" QUELM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} RUN_SERIAL ${serial}
    ENVIRONMENT "QUELM_BUILD_DIR=${PROJECT_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

find_package(Threads REQUIRED)

# quelm_debug_info(TARGET): after every link, fill the program's crash-report
# debug-info block from its own symbol table, so that call stacks and the
# disassembly name the program's functions.
function(quelm_debug_info target)
  add_dependencies(${target} debuginfo_fill)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND debuginfo_fill $<TARGET_FILE:${target}>
    COMMENT "Filling the debug-info block of ${target}"
    VERBATIM)
endfunction()

# quelm_content(GENERATOR OUTPUTS member... [ARGS arg...] [DEPENDS file...]):
# runs the generator program (a target of this project) at build time as
#   GENERATOR <build>/content ARGS...
# and records the members it writes into <build>/content. Every member of
# every generator is listed in the global property QUELM_CONTENT_MEMBERS
# (full paths), complete once content/ has been added; the `content` target
# makes them all.
set(QUELM_CONTENT_DIR ${PROJECT_BINARY_DIR}/content)
function(quelm_content generator)
  cmake_parse_arguments(C "" "" "OUTPUTS;ARGS;DEPENDS" ${ARGN})
  set(outputs "")
  foreach(member ${C_OUTPUTS})
    list(APPEND outputs ${QUELM_CONTENT_DIR}/${member})
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUELM_CONTENT_DIR}
    COMMAND ${generator} ${QUELM_CONTENT_DIR} ${C_ARGS}
    DEPENDS ${generator} ${C_DEPENDS}
    COMMENT "Generating ${C_OUTPUTS}"
    VERBATIM)
  add_custom_target(content_${generator} ALL DEPENDS ${outputs})
  set_property(GLOBAL APPEND PROPERTY QUELM_CONTENT_MEMBERS ${outputs})
  set_property(GLOBAL APPEND PROPERTY QUELM_CONTENT_TARGETS content_${generator})
endfunction()

# quelm_pack_program(TARGET OUTPUT): makes OUTPUT, the self-contained program:
# a copy of TARGET (a program whose debug-info block quelm_debug_info fills)
# with every content member packed into its data pack, stored as data\<name>.
# Call it once every generator has registered its members (after content/).
# A member the demo loads (QUELM_DEMO_MEMBERS) that no generator makes yet is
# packed as a stand-in made by the standins tool, so that the program plays
# every part that has content; their names are listed in
# ${PROJECT_BINARY_DIR}/quelmdemo-standins.txt (empty once all content exists)
# for scripts/demo.sh to say what is missing.
function(quelm_pack_program target output)
  get_property(members GLOBAL PROPERTY QUELM_CONTENT_MEMBERS)
  get_property(content_targets GLOBAL PROPERTY QUELM_CONTENT_TARGETS)
  get_property(needed GLOBAL PROPERTY QUELM_DEMO_MEMBERS)
  set(archive ${PROJECT_BINARY_DIR}/quelmdemo-data.rar)
  set(made "")
  foreach(member ${members})
    get_filename_component(name ${member} NAME)
    list(APPEND made ${name})
  endforeach()
  set(missing "")
  foreach(name ${needed})
    if(NOT name IN_LIST made)
      list(APPEND missing ${name})
    endif()
  endforeach()
  set(standin_list ${PROJECT_BINARY_DIR}/quelmdemo-standins.txt)
  if(missing)
    string(REPLACE ";" " " missing_text "${missing}")
    message(STATUS "Demo members no generator makes yet, packed as stand-ins: ${missing_text}")
    set(standin_dir ${PROJECT_BINARY_DIR}/standins)
    set(standins "")
    foreach(name ${missing})
      list(APPEND standins ${standin_dir}/${name})
    endforeach()
    add_custom_command(OUTPUT ${standins}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${standin_dir}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${standin_dir}
      COMMAND standins ${standin_dir} ${missing}
      DEPENDS standins
      COMMENT "Making stand-ins for the demo members not made yet"
      VERBATIM)
    list(APPEND members ${standins})
    file(WRITE ${standin_list} "")
    foreach(name ${missing})
      file(APPEND ${standin_list} "${name}\n")
    endforeach()
  else()
    file(WRITE ${standin_list} "")
  endif()
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
    COMMAND quelm pack create ${archive} ${members}
    DEPENDS quelm ${members}
    COMMENT "Packing the demo's data"
    VERBATIM)
  add_custom_command(OUTPUT ${output}
    COMMAND quelm pack append $<TARGET_FILE:${target}> ${archive} ${output}
    DEPENDS quelm ${target} ${archive}
    COMMENT "Appending the data pack to ${output}"
    VERBATIM)
  add_custom_target(${target}_packed ALL DEPENDS ${output})
  if(content_targets)
    add_dependencies(${target}_packed ${content_targets})
  endif()
endfunction()

# quelm_effects_beside(TARGET): a copy of the effects plug-in (effects.so)
# beside the program, where its effects manager looks first. The copy is
# brought up to date on every build of TARGET, once the plug-in is built.
function(quelm_effects_beside target)
  # The program's folder from its properties (a $<TARGET_FILE_DIR:...> here
  # would make the copy depend on the program, which depends on the copy).
  get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    get_target_property(dir ${target} BINARY_DIR)
  endif()
  add_custom_target(${target}_effects_beside
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:effects_plugin> ${dir}/effects.so
    DEPENDS effects_plugin
    VERBATIM)
  add_dependencies(${target} ${target}_effects_beside)
endfunction()

# quelm_d3d8_beside(TARGET): a copy of the Direct3D 8 device layer (d3d8.so)
# in TARGET's folder (the folder of the CMakeLists.txt that makes it), where
# the renderer's Direct3D back end looks for it first. The copy follows every
# rebuild of the library. The programs of one folder share one copy and one
# rule that makes it, so that a parallel build never writes it twice at once.
function(quelm_d3d8_beside target)
  get_property(copier DIRECTORY PROPERTY QUELM_D3D8_COPIER)
  if(NOT copier)
    string(MAKE_C_IDENTIFIER "d3d8_beside_${CMAKE_CURRENT_SOURCE_DIR}" copier)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/d3d8.so
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:d3d8> ${CMAKE_CURRENT_BINARY_DIR}/d3d8.so
      DEPENDS d3d8
      COMMENT "Placing d3d8.so in ${CMAKE_CURRENT_BINARY_DIR}"
      VERBATIM)
    add_custom_target(${copier} DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/d3d8.so)
    set_property(DIRECTORY PROPERTY QUELM_D3D8_COPIER ${copier})
  endif()
  add_dependencies(${target} ${copier})
endfunction()
