#include "db/threading/waitnews.h"

WaitNews& WaitNews::instance()
{
    static WaitNews news;
    return news;
}
