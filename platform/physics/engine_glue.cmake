# The engine glue: colliders and bodies as components, and the physics engine module.
add_library(rf_physics STATIC
  ${CMAKE_CURRENT_LIST_DIR}/physics2d.cpp
  ${CMAKE_CURRENT_LIST_DIR}/physics_components.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proximity_sensor.cpp)
target_link_libraries(rf_physics PUBLIC rf_engine rf_physics2d)
