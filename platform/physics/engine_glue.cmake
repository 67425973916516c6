# The engine glue: colliders and bodies as components, and the physics engine module.
add_library(rf_physics STATIC
  ${CMAKE_CURRENT_LIST_DIR}/physics2d.cpp
  ${CMAKE_CURRENT_LIST_DIR}/physics_components.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proximity_sensor.cpp)
target_link_libraries(rf_physics PUBLIC rf_engine rf_physics2d)

# 3D: a Bullet world of boxes (engine-free) and its engine glue. CMake's own FindBullet: the
# package's config file has broken paths.
find_package(Bullet REQUIRED)
add_library(rf_physics3d STATIC ${CMAKE_CURRENT_LIST_DIR}/world3d.cpp)
target_include_directories(rf_physics3d PUBLIC ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR})
target_include_directories(rf_physics3d SYSTEM PRIVATE ${BULLET_INCLUDE_DIRS})
target_link_libraries(rf_physics3d PRIVATE ${BULLET_LIBRARIES})
target_sources(rf_physics PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/physics3d.cpp
  ${CMAKE_CURRENT_LIST_DIR}/physics3d_components.cpp)
target_link_libraries(rf_physics PUBLIC rf_physics3d)
