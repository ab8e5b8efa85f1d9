import { describe } from "vitest";
import { casosOrdem } from "./ordem.casos";

describe("listing order in Node's engine", casosOrdem);
