target_sources(zevtestsupport PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/zevtest.h
    ${CMAKE_CURRENT_LIST_DIR}/zevtest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/simulator.h
    ${CMAKE_CURRENT_LIST_DIR}/simulator.cpp
)
