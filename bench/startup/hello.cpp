// A hello world on iostream, as the program writes its version.
#include <iostream>

int main() {
    std::cout << "hello, world" << std::endl;
    return 0;
}
