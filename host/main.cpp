#include "application.h"

int main(int argc, char *argv[])
{
    return veln::Application::run(argc, argv);
}
