// front end: being written
