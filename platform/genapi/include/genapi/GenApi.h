// The GenApi engine: node maps from GenICam description files.
//
// Include this header for the interfaces, smart pointers, callbacks, node map
// references and the factory; the chunk and event adapters, feature bags and
// device file streams have headers of their own.
#pragma once

#include "genapi/GCException.h"
#include "genapi/GCTypes.h"
#include "genapi/NodeCallback.h"
#include "genapi/NodeMapFactory.h"
#include "genapi/NodeMapRef.h"
#include "genapi/Pointer.h"
#include "genapi/Synch.h"
#include "genapi/Types.h"
