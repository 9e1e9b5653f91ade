export * from "./accelerators";
export * from "./ui-shortcuts";
