# Writer process for the kill test in PrefsKillTest.cpp: it saves an increasing counter until
# the test SIGKILLs it. The test finds it through RS_PREFS_KILL_WRITER.
add_executable(prefs_kill_writer "${CMAKE_CURRENT_LIST_DIR}/tools/PrefsKillWriter.cpp")
target_link_libraries(prefs_kill_writer PRIVATE rs_engine)
if(TARGET engine_tests)
  add_dependencies(engine_tests prefs_kill_writer)
  target_compile_definitions(engine_tests PRIVATE
    RS_PREFS_KILL_WRITER="$<TARGET_FILE:prefs_kill_writer>")
endif()

# The real game ended by signals in a window and headless, its window file and its default data
# folder: needs the game executable and, for the window, Xvfb.
if(TARGET rotorstrike)
  add_test(NAME QuitAndDataFolder COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/quit_and_data_folder.sh $<TARGET_FILE:rotorstrike>)
  set_tests_properties(QuitAndDataFolder PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()
