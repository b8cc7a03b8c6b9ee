#pragma once

#include <QApplication>

// The application object: resolves the help folder, creates the help
// engine (whose first look at the main window creates it and runs its
// start-up) and runs the event loop.
class App : public QApplication
{
    Q_OBJECT
public:
    App(int &argc, char **argv);

    // Start-up, then the event loop unless start-up decided to quit.
    int run();

    void Event_Open();
};
