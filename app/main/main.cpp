/*
 * Program entry point: passes the command line to RunZentavo and returns its result.
 */
#include "app/Startup.h"

int main(int argc, char** argv)
{
    return RunZentavo(argc, argv);
}
