target_sources(zevcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/contentslists.cpp
    ${CMAKE_CURRENT_LIST_DIR}/contentslists.h
    ${CMAKE_CURRENT_LIST_DIR}/helplinks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helplinks.h
    ${CMAKE_CURRENT_LIST_DIR}/helplistbox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helplistbox.h
    ${CMAKE_CURRENT_LIST_DIR}/helppageview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helppageview.h
    ${CMAKE_CURRENT_LIST_DIR}/helppictures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helppictures.h
    ${CMAKE_CURRENT_LIST_DIR}/paintcanvas.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paintcanvas.h
    ${CMAKE_CURRENT_LIST_DIR}/searchpane.cpp
    ${CMAKE_CURRENT_LIST_DIR}/searchpane.h
    ${CMAKE_CURRENT_LIST_DIR}/viewerhooks.h
    ${CMAKE_CURRENT_LIST_DIR}/voruravengine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/voruravengine.h
    ${CMAKE_CURRENT_LIST_DIR}/voruravglobals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/voruravglobals.h
    ${CMAKE_CURRENT_LIST_DIR}/voruravviewer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/voruravviewer.h
    ${CMAKE_CURRENT_LIST_DIR}/voruravviewer_events.cpp
    ${CMAKE_CURRENT_LIST_DIR}/voruravviewer_page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/voruravviewer_paint.cpp
    ${CMAKE_CURRENT_LIST_DIR}/voruravviewer_toolbar.cpp
)

# What the help window shows, kept apart from the window so that tests drive
# it without a screen: contents, index, sources, history, page text,
# the search and the help archive.
target_sources(zevcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/helparchive.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helparchive.h
    ${CMAKE_CURRENT_LIST_DIR}/helpcontents.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helpcontents.h
    ${CMAKE_CURRENT_LIST_DIR}/helpindex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helpindex.h
    ${CMAKE_CURRENT_LIST_DIR}/helplimits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helplimits.h
    ${CMAKE_CURRENT_LIST_DIR}/helpsearch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helpsearch.h
    ${CMAKE_CURRENT_LIST_DIR}/helpsource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helpsource.h
    ${CMAKE_CURRENT_LIST_DIR}/helpxml.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helpxml.h
    ${CMAKE_CURRENT_LIST_DIR}/htmltext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/htmltext.h
    ${CMAKE_CURRENT_LIST_DIR}/pagehistory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pagehistory.h
    ${CMAKE_CURRENT_LIST_DIR}/pagetextcache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pagetextcache.h
    ${CMAKE_CURRENT_LIST_DIR}/shownhtml.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shownhtml.h
    ${CMAKE_CURRENT_LIST_DIR}/voruravhistory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/voruravhistory.h
)
