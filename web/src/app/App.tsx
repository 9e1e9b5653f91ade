import { Center, Stack, Title } from "@mantine/core";

// The main window's root view. The pages come with their own work; until then
// the window shows the product's name.
export function App() {
  return (
    <Center h="100vh" style={{ flex: 1 }}>
      <Stack align="center" gap="xs">
        <img src="/logo.png" alt="" width={96} height={96} />
        <Title order={1}>Penlore</Title>
      </Stack>
    </Center>
  );
}
