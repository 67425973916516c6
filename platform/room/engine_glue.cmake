# The engine glue: network views and the room client module the game talks to.
add_library(rf_room STATIC
  ${CMAKE_CURRENT_LIST_DIR}/behaviour_room.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/room_client.cpp)
target_link_libraries(rf_room PUBLIC rf_engine rf_room_core)
