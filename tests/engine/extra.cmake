# Writer process for the kill test in PrefsKillTest.cpp: it saves an increasing counter until
# the test SIGKILLs it. The test finds it through RS_PREFS_KILL_WRITER.
add_executable(prefs_kill_writer "${CMAKE_CURRENT_LIST_DIR}/tools/PrefsKillWriter.cpp")
target_link_libraries(prefs_kill_writer PRIVATE rs_engine)
if(TARGET engine_tests)
  add_dependencies(engine_tests prefs_kill_writer)
  target_compile_definitions(engine_tests PRIVATE
    RS_PREFS_KILL_WRITER="$<TARGET_FILE:prefs_kill_writer>")
endif()
