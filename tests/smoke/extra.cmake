# The windowed smoke test needs the game executable, Xvfb, xdotool and ImageMagick.
if(TARGET rotorstrike)
  add_test(NAME WindowSmoke COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/window_smoke.sh $<TARGET_FILE:rotorstrike>)
  set_tests_properties(WindowSmoke PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
endif()
