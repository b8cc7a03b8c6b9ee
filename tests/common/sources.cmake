target_sources(zevtestsupport PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ftpserver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ftpserver.h
    ${CMAKE_CURRENT_LIST_DIR}/mainwindowfixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainwindowfixture.h
    ${CMAKE_CURRENT_LIST_DIR}/scriptedprompts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scriptedprompts.h
    ${CMAKE_CURRENT_LIST_DIR}/simulator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/simulator.h
    ${CMAKE_CURRENT_LIST_DIR}/windowtools.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windowtools.h
    ${CMAKE_CURRENT_LIST_DIR}/zevtest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/zevtest.h
)
