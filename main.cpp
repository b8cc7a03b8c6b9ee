/*
 * Builds the App from the command-line arguments and returns its run result as the exit status.
 */
#include "app/app.h"

int main(int argc, char *argv[])
{
    App app(argc, argv);
    return app.run();
}
