target_sources(zevcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/voruravengine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/voruravengine.h
    ${CMAKE_CURRENT_LIST_DIR}/voruravglobals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/voruravglobals.h
    ${CMAKE_CURRENT_LIST_DIR}/voruravviewer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/voruravviewer.h
)
