#include "app_delegate.h"

int main(int argc, char *argv[])
{
    return veln::AppDelegate::run(argc, argv);
}
