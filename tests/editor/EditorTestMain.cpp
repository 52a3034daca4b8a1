/*
 * Hands the process to the shared editor test runner and returns its exit status.
 */
#include "EditorTestSupport.h"

int main (int argc, char** argv)
{
    return ob::test::runEditorTests (argc, argv);
}
